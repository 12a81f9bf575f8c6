#pragma once

#include <functional>

class QDialog;

// Shows a window modally and returns its result. Every modal opening goes
// through here so that tests can drive a dialog instead of waiting for a person.
int showModal(QDialog& dialog);

// While installed, showModal shows the dialog without a local event loop and
// hands it to the handler, which acts on it (fills fields, clicks buttons);
// the dialog is closed afterwards if the handler left it open.
using ShowModalHandler = std::function<void(QDialog&)>;

class ScopedShowModalHandler
{
public:
    explicit ScopedShowModalHandler(ShowModalHandler handler);
    ~ScopedShowModalHandler();
    ScopedShowModalHandler(const ScopedShowModalHandler&) = delete;
    ScopedShowModalHandler& operator=(const ScopedShowModalHandler&) = delete;

private:
    ShowModalHandler m_previous;
};
