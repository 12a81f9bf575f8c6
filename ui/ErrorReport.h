#pragma once

#include <QApplication>

#include <exception>

class TDataModule6;

// Shows an exception in one message box with its text: for database failures
// the rule's own words when the data module knows them, else the driver's
// message. Anything that is not a standard exception shows an empty text.
// While a message about the lost or unreachable server is on screen, a further
// one is not stacked on top of it.
void reportException(std::exception_ptr error);

// Whether a message about the server's connection is on screen right now.
bool connectionMessageShown();

// Shows the data module's refusals (a duplicate found by CheckDuplicate) as
// the windows' refusal messages, for as long as the windows (context) live.
void showRefusalsOf(TDataModule6& module, const QObject* context);

// The application object: the last line of defence behind the handler guard.
// An exception that still escapes an event handler is reported and the
// application goes on with the next event.
class TabelApplication : public QApplication
{
public:
    TabelApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
