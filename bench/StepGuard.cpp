/*
 * Keeps a benchmark run from stopping on any window. UnattendedWindows hands lambdas to its
 * members that log each message box, dialog or file prompt reaching them as a failure and answer
 * it, and takeFailures collects the log. StepWatchdog runs a thread that, while a step is armed,
 * waits for its deadline and ends the process with code 3 if the step has not been disarmed by
 * then.
 */
#include "StepGuard.h"

#include <QDialog>

#include <cstdio>
#include <cstdlib>

UnattendedWindows::UnattendedWindows()
    : m_messages([this](const MessageBoxCall& call) {
          m_failures << QStringLiteral("message \"%1\": %2").arg(call.caption, call.text);
          // "Нет" to a question, so that nothing is deleted or overwritten on the way out.
          return (call.flags & 0x0F) == MessageYesNo ? int(AnswerNo) : int(AnswerOk);
      }),
      m_windows([this](QDialog& dialog) {
          m_failures << QStringLiteral("window %1 (%2) opened where no step expects one")
                            .arg(dialog.objectName(), QString::fromLatin1(dialog.metaObject()->className()));
          // Rejected, so the code that opened the dialog carries on.
          dialog.done(QDialog::Rejected);
      }),
      m_fileNames([this](const SaveFileNameRequest& request) {
          m_failures << QStringLiteral("file dialog \"%1\" where no step expects one").arg(request.caption);
          // An empty name means no file is chosen.
          return QString();
      }),
      m_documents([](const QString&) { return true; })
{
}

QStringList UnattendedWindows::takeFailures()
{
    // Returns what was logged and leaves the list empty for the next step.
    return std::exchange(m_failures, {});
}

StepWatchdog::StepWatchdog() : m_thread([this] { watch(); }) {}

StepWatchdog::~StepWatchdog()
{
    {
        const std::lock_guard lock(m_mutex);
        // The flag is set under the mutex so watch cannot miss it between its check and its wait.
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void StepWatchdog::setCleanup(const QString& command)
{
    const std::lock_guard lock(m_mutex);
    m_cleanup = command.toStdString();
}

void StepWatchdog::arm(const QString& step, std::chrono::milliseconds budget)
{
    {
        const std::lock_guard lock(m_mutex);
        m_armed = true;
        m_step = step.toStdString();
        // Arming again replaces the step and deadline; the notify wakes watch so it waits on the
        // new deadline.
        m_deadline = std::chrono::steady_clock::now() + budget;
    }
    m_changed.notify_all();
}

void StepWatchdog::disarm()
{
    {
        const std::lock_guard lock(m_mutex);
        m_armed = false;
    }
    m_changed.notify_all();
}

void StepWatchdog::watch()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (!m_armed) {
            m_changed.wait(lock);
            continue;
        }
        // A wake before the deadline, spurious or from arm or disarm, loops back to read the state
        // again.
        if (m_changed.wait_until(lock, m_deadline) != std::cv_status::timeout)
            continue;
        // Checked again after the timeout because disarm or a new arm may have come in while the
        // lock was being taken back.
        if (!m_armed || m_stopping || std::chrono::steady_clock::now() < m_deadline)
            continue;
        std::fprintf(stderr, "tabel-bench: step \"%s\" did not finish within its time; the benchmark ends\n",
                     m_step.c_str());
        if (!m_cleanup.empty() && std::system(m_cleanup.c_str()) != 0)
            std::fputs("tabel-bench: the clean-up after it failed\n", stderr);
        std::fflush(stderr);
        // std::_Exit ends at once, without destructors or atexit handlers, so a hung step cannot
        // hold it up.
        std::_Exit(3);
    }
}
