#pragma once

#include "spreadsheet/DocumentOpener.h"
#include "ui/MessageBox.h"
#include "ui/SaveFileName.h"
#include "ui/ShowModal.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// Keeps the benchmark from waiting on a person: while it lives, a message box
// is answered (its text kept as a failure of the running step), a window
// shown modally that no step expects is closed (and kept as a failure), and
// a file dialog is cancelled. Steps take the failures after they ran.
class UnattendedWindows
{
public:
    UnattendedWindows();
    UnattendedWindows(const UnattendedWindows&) = delete;
    UnattendedWindows& operator=(const UnattendedWindows&) = delete;

    // The failures since the last call, one line each.
    QStringList takeFailures();

private:
    QStringList m_failures;
    ScopedMessageBoxHandler m_messages;
    ScopedShowModalHandler m_windows;
    ScopedSaveFileNameHandler m_fileNames;
    ScopedOpenDocumentHandler m_documents;
};

// Bounds every step in time: armed with a step's name and budget, it ends the
// whole process (after dropping the benchmark's database, so nothing is left
// behind) with a message on standard error when the step has not finished by
// then. A step cannot be stopped half-way from another thread; ending the
// process is the one way out of a wait that never returns.
class StepWatchdog
{
public:
    StepWatchdog();
    ~StepWatchdog();
    StepWatchdog(const StepWatchdog&) = delete;
    StepWatchdog& operator=(const StepWatchdog&) = delete;

    // A shell command run when a step overruns, before the process ends (the
    // benchmark's database dropped).
    void setCleanup(const QString& command);
    void arm(const QString& step, std::chrono::milliseconds budget);
    void disarm();

private:
    void watch();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopping = false;
    bool m_armed = false;
    std::string m_step;
    std::string m_cleanup;
    std::chrono::steady_clock::time_point m_deadline;
    std::thread m_thread;
};
