#pragma once

#include <QApplication>

#include <exception>

// Shows an exception in one message box with its text (the driver's message for
// database failures). Anything that is not a standard exception shows an empty text.
void reportException(std::exception_ptr error);

// The application object: an exception that escapes an event handler is reported
// and the application goes on with the next event.
class TabelApplication : public QApplication
{
public:
    TabelApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
