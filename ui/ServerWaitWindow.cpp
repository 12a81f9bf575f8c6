#include "ServerWaitWindow.h"

#include "FormFont.h"
#include "data/Connection.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {

constexpr int kPollMs = 15;

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

// While a statement is waited for, nothing may start another one on the same
// connection: input outside the wait window is dropped, and the program's
// timers (QTimer; the waiter's own excepted) skip their ticks.
class WaitEventFilter : public QObject
{
public:
    WaitEventFilter(const QWidget& window, std::initializer_list<const QObject*> ownTimers)
        : m_window(window), m_ownTimers(ownTimers)
    {
        qApp->installEventFilter(this);
    }
    ~WaitEventFilter() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Timer) {
            return qobject_cast<QTimer*>(watched) != nullptr
                && std::find(m_ownTimers.begin(), m_ownTimers.end(), watched) == m_ownTimers.end();
        }
        if (!isUserInput(event->type()))
            return false;
        // Input arrives at a top-level window before its widgets.
        if (const auto* window = qobject_cast<const QWindow*>(watched))
            return !m_window.isVisible() || window != m_window.windowHandle();
        const auto* widget = qobject_cast<const QWidget*>(watched);
        const bool inWindow = widget != nullptr && m_window.isVisible()
            && (widget == &m_window || m_window.isAncestorOf(widget));
        return !inWindow;
    }

private:
    const QWidget& m_window;
    std::vector<const QObject*> m_ownTimers;
};

} // namespace

ServerWaitWindow::ServerWaitWindow(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ServerWaitWindow"));
    setWindowTitle(QStringLiteral("Табель"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFont(designFont(QStringLiteral("MS Sans Serif"), 8));
    Label1 = new QLabel(QStringLiteral("Ожидание ответа сервера…"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    CancelButton = new QPushButton(QStringLiteral("Отменить"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CancelButton);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addLayout(buttons);
    // Room for a year's count, so that the window does not grow as it counts.
    Label2->setText(rowsReadText(9'999'999));
    setFixedSize(sizeHint().expandedTo(QSize(260, 90)));
    Label2->clear();
}

QString ServerWaitWindow::rowsReadText(qint64 rows)
{
    return QStringLiteral("Прочитано строк: %1").arg(rows);
}

namespace {

// The window the wait belongs to, whatever the activation state of the
// program: the topmost modal window of ours (any other would be blocked by
// it), else the active one, else the window that last had the focus.
QWidget* waitingWindow()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    if (QWidget* focused = QApplication::focusWidget())
        return focused->window();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->isWindow() && widget->windowType() != Qt::Popup
            && widget->windowType() != Qt::ToolTip
            && qobject_cast<ServerWaitWindow*>(widget) == nullptr)
            return widget;
    }
    return nullptr;
}

} // namespace

void waitForServer(PendingStatement& pending, int showAfterMs)
{
    ServerWaitWindow window(waitingWindow());
    QEventLoop loop;
    QTimer poll;
    QTimer show;
    show.setSingleShot(true);
    const WaitEventFilter filter(window, {&poll, &show});

    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (pending.isFinished()) {
            loop.quit();
            return;
        }
        const qint64 rows = pending.rowsRead();
        if (rows > 0 && window.isVisible())
            window.Label2->setText(ServerWaitWindow::rowsReadText(rows));
    });
    QObject::connect(&show, &QTimer::timeout, &window, [&] {
        window.show();
        window.raise();
        window.activateWindow();
        window.CancelButton->setFocus();
    });
    QObject::connect(window.CancelButton, &QPushButton::clicked, &loop, [&] {
        pending.cancel();
        loop.quit();
    });
    poll.start(kPollMs);
    show.start(int(std::max<qint64>(0, showAfterMs - pending.elapsedMs())));
    // The hourglass of the action would hide that the window can be pressed.
    const bool overridden = QGuiApplication::overrideCursor() != nullptr;
    if (overridden)
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    if (!pending.isFinished())
        loop.exec();
    if (overridden)
        QGuiApplication::restoreOverrideCursor();
}

void installServerWait(Connection& connection, int showAfterMs)
{
    connection.setWaiter([showAfterMs](PendingStatement& pending) { waitForServer(pending, showAfterMs); });
}
