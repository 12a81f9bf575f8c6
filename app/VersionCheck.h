#pragma once

#include "BuildStamp.h"

class Connection;

enum class VersionVerdict {
    Current,         // the database's stamp is not newer: the program may run
    ProgramOutdated, // a newer build has connected: this copy must end
};

// Compares the build's stamp with the first row of accounts_dep.ver: an older
// (or missing) stamp is replaced by the build's, so the first start of a newer
// build registers it; a newer stamp leaves the table as it is.
VersionVerdict checkVersion(Connection& connection, const BuildStamp& build);
