#pragma once

#include "data/ServerWait.h"

#include <QDialog>

class Connection;
class QLabel;
class QPushButton;

// "Ожидание ответа сервера…" with "Отменить": shown while a statement the
// server has not answered for a while is waited for; under it, once its rows
// come, "Прочитано строк: N".
class ServerWaitWindow : public QDialog
{
    Q_OBJECT

public:
    explicit ServerWaitWindow(QWidget* parent = nullptr);

    // "Прочитано строк: N"
    static QString rowsReadText(qint64 rows);

    QLabel* Label1;
    QLabel* Label2;
    QPushButton* CancelButton;
};

// Waits for a pending statement without freezing the windows: they keep
// painting, clicks and keys meant for them are dropped (not run afterwards),
// the program's periodic timers skip their ticks, and after showAfterMs from
// the statement's start the wait window appears; "Отменить" asks the server to
// cancel the statement (or its fetch to stop) and gives control back.
void waitForServer(PendingStatement& pending, int showAfterMs);

// Makes the connection wait so (see Connection::setWaiter).
void installServerWait(Connection& connection, int showAfterMs = 2000);
