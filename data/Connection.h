#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include <concepts>

// The one database connection of the application (the data module's ADO_DB).
// Datasets created on it close when it closes.
class Connection : public QObject
{
    Q_OBJECT

public:
    explicit Connection(QObject* parent = nullptr);
    ~Connection() override;

    QString connectionString() const { return m_connectionString; }
    void setConnectionString(const QString& connectionString);

    // Opens with the current connection string; throws DbError when the server
    // cannot be reached. The session then reads DD.MM.YYYY date text day first.
    void open();
    void close();
    bool isOpen() const;

    QSqlDatabase database() const;

    // Runs fn inside one database transaction: commits when fn returns, rolls back
    // and rethrows when it throws. The driver keeps going after a failed statement
    // inside a transaction, so every statement must throw on failure (Query and
    // Command do) for the rollback to leave nothing behind.
    template <std::invocable Fn>
    void transaction(Fn&& fn)
    {
        begin();
        try {
            std::forward<Fn>(fn)();
        } catch (...) {
            rollback();
            throw;
        }
        commit();
    }

Q_SIGNALS:
    void aboutToClose();

private:
    void begin();
    void commit();
    void rollback();

    QString m_name;
    QString m_connectionString;
};
