#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "Session.h"

class Connection;
class Query;

// One change of the history as a person reads it: when, who, what was done to
// which row, and one text per changed column ("Кол-во: 120 → 150"), or per
// column of the whole row for an addition or deletion.
struct ChangeEntry
{
    qint64 id = 0; // the order of changes: a later change has a larger id
    QDateTime changedAt;
    QString table;  // as stored: "smena", "oper", "norm", "person", "vid_oper", "h_tabel"
    std::optional<qint64> rowId;
    QString action; // as stored: "insert", "update", "delete", "rebuild"
    std::optional<int> workerId;
    QString workerName;  // the worker the row concerns, empty for none
    QString programRole; // empty: the change came from outside the program
    QString workstation;
    QString osUser;
    QString dbLogin;
    QString clientAddress; // empty over a local socket
    // A row added again after its deletion: that deletion's change and when it was.
    std::optional<qint64> restoredDeletion;
    QDateTime deletedAt;
    // A record taken back to an earlier state: the change that made it, and when.
    std::optional<qint64> revertsTo;
    QDateTime revertedTo;
    QStringList changes;
    // For a deletion read to be restored: each column's value as it reads
    // ("w_id": "Петров Пётр"), by the column's stored name.
    QHash<QString, QString> valueTexts;

    bool outsideProgram() const { return programRole.isEmpty(); }
    // "13.03.2026 10:15:02"
    QString whenText() const;
    // "Мастер смены (CEH-2, petrov)", or "вне программы (sys, 10.0.0.7)".
    QString whoText() const;
    // "Добавление", "Изменение", "Удаление", "Пересчёт", "Восстановление",
    // "Возврат к состоянию от 12.11.2026 14:03";
    // a rate level's "Добавление расценки", "Изменение расценки", "Удаление расценки"
    QString actionText() const;
    // "Запись журнала № 12", "Операция № 5", "Табель по времени"
    QString subjectText() const;
};

// Whose history a window shows.
enum class HistorySubject {
    ShiftRecord,
    Worker,
    Operation, // with the rate levels it has and had
    OperationType,
};

// The changes of a period, from the first day up to, not including, the last.
struct ChangeFilter
{
    QDate from;
    QDate to;
    QString table;    // one of ChangeHistory::tables(); empty: every table
    int workerId = 0; // 0: every worker
};

// One printed or exported line of the changes of a period: a change's columns
// with one of its texts, as many lines as the change has texts.
struct ChangeLine
{
    qint64 changeId = 0;
    QString when;
    QString who;
    QString subject;
    QString worker;
    QString action;
    QString text;
};

// The lines of changes as the printed list reads them, one after another.
class ChangeLineList
{
public:
    virtual ~ChangeLineList() = default;
    virtual int count() const = 0;
    // line: 0-based, below count().
    virtual ChangeLine at(int line) const = 0;
    // Whether the line is its change's first.
    virtual bool opensChange(int line) const = 0;
    // The number of the line's change.
    virtual qint64 changeIdAt(int line) const = 0;
    // How many lines of the line's change there are from it on, it included.
    virtual int linesLeftInChange(int line) const = 0;
};

// The changes of a period as they are printed and exported: one line per text
// of each change (a change without texts gives one line). A line is made when
// it is read, so a long period holds its changes once and a few bytes a line.
class ChangeLines final : public ChangeLineList
{
public:
    ChangeLines() = default;
    explicit ChangeLines(std::vector<ChangeEntry> entries);

    int count() const override { return int(m_places.size()); }
    int changeCount() const { return int(m_entries.size()); }
    ChangeLine at(int line) const override;
    bool opensChange(int line) const override { return m_places[size_t(line)].text <= 0; }
    qint64 changeIdAt(int line) const override { return m_entries[size_t(m_places[size_t(line)].entry)].id; }
    int linesLeftInChange(int line) const override;

private:
    struct Place
    {
        int entry = 0;
        int text = -1; // -1: the change has no text
    };
    std::vector<ChangeEntry> m_entries;
    std::vector<Place> m_places;
};

// Reads the change history the database keeps (its triggers write it; the
// program only reads it). Windows, the printed list and its workbook all read
// through here, so they show the same texts.
class ChangeHistory
{
public:
    explicit ChangeHistory(Connection& connection) : m_connection(connection) {}

    // Every change of one row, newest first, its deletion included. Refused
    // (RuleRefusal) for a session that may not see row histories.
    std::vector<ChangeEntry> ofRow(const Session& session, HistorySubject subject, qint64 id);

    // Told how many of the rows read have been made into texts (each row is
    // gone through twice); whether to go on.
    using Progress = std::function<bool(int done, int total)>;

    // Every change of a period that passes the filter, oldest first. Refused
    // for a session that may not see them. A year of a large plant's changes
    // takes seconds to make into texts: the progress hears of it, and when it
    // says stop the read ends with a cancelled DbError.
    std::vector<ChangeEntry> inPeriod(const Session& session, const ChangeFilter& filter, const Progress& progress = {});

    // The numbers (ids) the changes of a period lie between, both included,
    // for reading the period by key without looking for its first change past
    // every earlier one (or for its last past every later one); none when the
    // period has no change at all. Bounds the period's own changes find
    // cheaply; each is looked for among the period's changes only when more
    // changes lie before (after) the period than in it.
    struct KeyRange
    {
        qint64 first = 0;
        qint64 last = std::numeric_limits<qint64>::max();
    };
    std::optional<KeyRange> keyRange(const Session& session, const ChangeFilter& filter);
    // How many lines each change of such a part prints as, without making
    // its texts (nor reading the names they give).
    struct LineCount
    {
        qint64 id = 0;
        int lines = 1;
    };
    std::vector<LineCount> lineCountsAfter(const Session& session, const ChangeFilter& filter, qint64 after, int most,
                                           qint64 last);
    // A part of the changes of a period, in the same order: those after the
    // change `after` up to the change `last`, at most `most` of them. Refused
    // as inPeriod is.
    std::vector<ChangeEntry> inPeriodAfter(const Session& session, const ChangeFilter& filter, qint64 after, int most,
                                           qint64 last = std::numeric_limits<qint64>::max());
    // The changes of the period from change `first` to change `last`, both
    // included: a part read again.
    std::vector<ChangeEntry> inPeriodBetween(const Session& session, const ChangeFilter& filter, qint64 first,
                                             qint64 last);

    // The deletions of shift records made in a period (the filter's table is
    // not asked) whose records are still gone, each the last of its record,
    // oldest first, with the deleted row's values as texts. Refused for a
    // session that may not restore.
    std::vector<ChangeEntry> deletedRecords(const Session& session, const ChangeFilter& filter);


    // The tables the history keeps, in the order a filter offers them.
    static QStringList tables();
    // "Запись журнала", "Операция", "Расценка", "Работник", "Вид операции", "Табель по времени", "Изделие"
    static QString tableName(const QString& table);
    // The column's title as the program's windows show it ("kol_vo": "Кол-во");
    // a column the program does not show reads as its own name.
    static QString columnLabel(const QString& table, const QString& column);

private:
    std::vector<ChangeEntry> read(Query& rows, const Progress& progress = {}, bool withValueTexts = false);
    // The period's statement, its columns `select`, with more conditions and
    // what follows them, its values set.
    void setPeriodStatement(Query& rows, const QString& select, const ChangeFilter& filter, const QString& more);
    // The same for a part: the changes after `after` up to `last`, at most `most`, by key.
    void setPartStatement(Query& rows, const QString& select, const ChangeFilter& filter, qint64 after, int most,
                          qint64 last);

    Connection& m_connection;
};

// The changes of a period as the printed list reads them, in parts by key:
// each part the changes after the last one counted, and how many lines each
// prints as (its texts are not made). A line's texts are made when it is
// read, with those of the changes about it, read again by their keys; only
// the last few such pieces are held. So a year of changes is shown from its
// first part and holds a number and a line count a change, not every line.
class ChangeLinesInParts final : public ChangeLineList
{
public:
    ChangeLinesInParts(Connection& connection, Session session, ChangeFilter filter);

    // Counts the changes after those counted, at most `most`, their lines
    // after the lines counted. False once the period has no more changes.
    bool readMore(int most);
    bool complete() const { return m_complete; }

    int count() const override { return m_lineCount; }
    int changeCount() const { return int(m_ids.size()); }
    ChangeLine at(int line) const override;
    bool opensChange(int line) const override;
    qint64 changeIdAt(int line) const override;
    int linesLeftInChange(int line) const override;

private:
    int changeOf(int line) const;
    // The lines of a piece of changes, made now unless held.
    const ChangeLines& piece(int index) const;

    Connection& m_connection;
    Session m_session;
    ChangeFilter m_filter;
    std::optional<ChangeHistory::KeyRange> m_keys; // read with the first part
    std::vector<qint64> m_ids;     // the changes counted, in order: the keys they are read by
    std::vector<int> m_firstLines; // each one's first line
    int m_lineCount = 0;
    mutable int m_lastChange = 0; // the change of the line read last: lines are read in order
    bool m_complete = false;
    // The pieces last used, the latest first.
    mutable std::deque<std::pair<int, ChangeLines>> m_held;
};
