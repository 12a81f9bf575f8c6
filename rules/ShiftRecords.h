#pragma once

#include "RuleRefusal.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

class Connection;
class Session;

// A shift record as the editor hands it over to be stored: the picks as ids,
// the numbers as typed.
struct ShiftRecordEntry
{
    int recordId = 0;    // 0: a new record
    int workerId = 0;    // 0: no worker picked
    int productId = 0;
    int operationId = 0; // 0: no operation picked
    bool painting = false; // a painting operation: the colour must be given
    QDate day;
    int shift = 1;
    QString quantity;
    QString rejects;
    QString hours;
    QString colour;
    // No price: storing works it out from the operation, the date and the shift (unitPrice).
};

// A row of a crew's entry that could not be stored, and why (the rule's own
// words). Rows count from 0 in the order they were handed over.
struct RefusedEntry
{
    int row = 0;
    QString reason;

    friend bool operator==(const RefusedEntry&, const RefusedEntry&) = default;
};

// A crew's entry refused as a whole: nothing was stored. The rows refused,
// each with its reason; the message names them all.
class EntriesRefused : public RuleRefusal
{
public:
    explicit EntriesRefused(std::vector<RefusedEntry> rows);
    const std::vector<RefusedEntry>& rows() const { return m_rows; }

private:
    std::vector<RefusedEntry> m_rows;
};

// The shift records: storing, deleting and accepting them, each with the
// timesheet cells it touches, in one transaction. Every operation asks the
// session first and refuses (RuleRefusal) what its role may not do; a broken
// rule of the record is refused the same way with its message.
class ShiftRecords
{
public:
    explicit ShiftRecords(Connection& connection) : m_connection(connection) {}

    // Checks the entry, the duplicate rule and the worker's hours of the date,
    // prices it (unitPrice: the operation's lowest rate, the calendar's state
    // of the record's own date, the shift), then stores it (new or changed)
    // with the cells of its worker, shift and date, and of the cell a change
    // leaves. The stored record's id.
    int save(const Session& session, const ShiftRecordEntry& entry, const QDate& entryDate);

    // Stores new records (a crew's shift) all together or not at all, each
    // as save() stores one: checked, priced, held to the duplicate rule and
    // to the hours of a day (also against the other entries), its timesheet
    // cell brought up to date. When
    // any entry is refused nothing is stored and EntriesRefused names every
    // refused entry with its reason. The stored ids, in the entries' order.
    std::vector<int> saveAll(const Session& session, const std::vector<ShiftRecordEntry>& entries, const QDate& entryDate);

    // Deletes a record and recomputes its cell, from the record's own worker,
    // shift and date. A record another workstation deleted meanwhile throws
    // the data layer's "row gone" error.
    void remove(const Session& session, int recordId);

    // Accepts a record shown as not accepted, and takes the mark back from
    // one shown as accepted. The mark written.
    QString toggleAcceptance(const Session& session, int recordId, const QString& shownMark);

    static bool isAccepted(const QString& mark) { return mark == u"ok" || mark == u"да"; }
    // The mark as the journal shows it, one pair of words whatever was stored.
    static QString acceptanceText(const QString& mark) { return isAccepted(mark) ? QStringLiteral("да") : QStringLiteral("нет"); }
    // Painting operations carry a colour; they are told by the operation's text.
    static bool needsColour(const QString& operationText);

    // The most hours a worker has in one date, over all shifts.
    static constexpr int maxHoursOfDay = 24;

private:
    // Restoring holds a record brought back to the checks of a new one.
    friend class DeletedRecords;
    friend class RecordStates;

    struct Where
    {
        int worker = 0;
        int shift = 0;
        QDate day;
    };
    Where lockRecord(int recordId);
    void checkEntry(const ShiftRecordEntry& entry) const;
    void checkDuplicate(const ShiftRecordEntry& entry) const;
    // Refuses the entry when its worker's hours of its date, over all shifts,
    // would pass maxHoursOfDay; "alsoNew" hours are the worker's in entries
    // stored together with it.
    void checkHours(const ShiftRecordEntry& entry, int alsoNew) const;
    // The checks of one record's save and its price, from one read once the
    // worker's hours are held: the month's close, the duplicate rule, the
    // worker's hours of the date, the calendar and the operation's rate. Throws
    // RuleRefusal as requireOpen, checkDuplicate and checkHours do, in that
    // order; the unit price the record is stored with.
    double checkAndPrice(const ShiftRecordEntry& entry) const;
    void lockWorkersHours(std::vector<int> workers);
    int insert(const ShiftRecordEntry& entry, const QDate& entryDate);
    int insert(const ShiftRecordEntry& entry, const QDate& entryDate, double price);

    Connection& m_connection;
};
