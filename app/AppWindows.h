#pragma once

#include "WindowRegistry.h"

#include <memory>
#include <optional>

class TForm1;
class TForm2;
class TForm3;
class TForm4;
class TForm5;
class TForm8;
class TForm9;
class TForm10;
class TForm11;
class TForm24;
class TForm19;
class TForm15;
class TForm18;
class TForm16;
class TForm17;
class TForm20;
class TForm21;
class TForm23;
class TForm26;
class TForm25;
class TForm29;
class TForm27;
class TForm28;
class TForm30;

// Every window of the application, created once in the fixed order and reachable
// through its global pointer while this object lives, and the registry through
// which they open one another. Needs DataModule6.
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
    std::unique_ptr<TForm2> m_form2;
    std::unique_ptr<TForm3> m_form3;
    std::unique_ptr<TForm4> m_form4;
    std::unique_ptr<TForm5> m_form5;
    std::unique_ptr<TForm8> m_form8;
    std::unique_ptr<TForm9> m_form9;
    std::unique_ptr<TForm10> m_form10;
    std::unique_ptr<TForm11> m_form11;
    std::unique_ptr<TForm24> m_form24;
    std::unique_ptr<TForm18> m_form18;
    std::unique_ptr<TForm19> m_form19;
    std::unique_ptr<TForm21> m_form21;
    std::unique_ptr<TForm15> m_form15;
    std::unique_ptr<TForm16> m_form16;
    std::unique_ptr<TForm17> m_form17;
    std::unique_ptr<TForm20> m_form20;
    std::unique_ptr<TForm26> m_form26;
    std::unique_ptr<TForm25> m_form25;
    std::unique_ptr<TForm29> m_form29;
    std::unique_ptr<TForm27> m_form27;
    std::unique_ptr<TForm28> m_form28;
    std::unique_ptr<TForm30> m_form30;
    std::optional<windows::ScopedOpeners> m_openers;
};
