#pragma once

#include <memory>

class TForm1;
class TForm23;

// Every window of the application, created once in the fixed order and reachable
// through its global pointer while this object lives. Needs DataModule6.
class AppWindows
{
public:
    AppWindows();
    ~AppWindows();
    AppWindows(const AppWindows&) = delete;
    AppWindows& operator=(const AppWindows&) = delete;

private:
    std::unique_ptr<TForm1> m_form1;
    std::unique_ptr<TForm23> m_form23;
};
