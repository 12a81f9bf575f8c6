#pragma once

// What the signed-in user may do; chosen by the sign-in password alone.
enum class AccessRole {
    None,          // nobody has signed in yet
    ReadOnly,
    ShiftMaster,
    Warehouse,
    Administrator,
};
