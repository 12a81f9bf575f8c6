#pragma once

#include "Command.h"
#include "Connection.h"
#include "Query.h"

#include <QDate>
#include <QObject>
#include <QVariantHash>

#include <optional>

// The data module: the one connection and the named queries and commands that
// several windows share. The shared queries keep their state (open, parameters,
// filter, current row) between windows.
class TDataModule6 : public QObject
{
    Q_OBJECT

public:
    explicit TDataModule6(QObject* parent = nullptr);

    // Runs a count statement (one row, integer column "cnt"); when the count is
    // above 0 announces message through refusal() (the windows show it) and
    // returns true. Values go in as bound parameters.
    bool CheckDuplicate(const QString& sql, const QString& message, const QVariantHash& params = {});

    // The rule's own words for a refusal of the database: a unique index or a
    // foreign key by its constraint name, or a lock wait that ran out. Empty
    // when the error is none of these.
    static QString ruleMessage(const DbError& error);

    Connection ADO_DB;

    Query Workers{ADO_DB};
    Query Izdel{ADO_DB};
    Query Oper{ADO_DB};
    Query Vid_oper{ADO_DB};
    Query Smena1{ADO_DB};
    Query Smena2{ADO_DB};
    Query Smena3{ADO_DB};
    Query Smena4{ADO_DB};
    Query H_Tabel_1{ADO_DB};
    Query H_Tabel_2{ADO_DB};
    Query H_Tabel_3{ADO_DB};
    Query H_Tabel_4{ADO_DB}; // "Переработка"
    Command Oper_ins{ADO_DB};
    Command Oper_ed{ADO_DB};
    Command Oper_del{ADO_DB};
    Query Control{ADO_DB};
    Command DelSmena{ADO_DB};
    Command H_Tabel_ins{ADO_DB};

    // The journal query of a shift number; numbers outside 2..4 select shift 1.
    Query& smenaQuery(int shift);

    // Where a stored record stands (its date and shift) and, read with it in
    // one statement, every key its shift's journal query has on that date now
    // (as rereadSmenaRows needs them); none when the record is gone.
    struct StoredRecord
    {
        QDate day;
        int shift = 0;
        QVariantList shiftKeys;
        QVariant keysOk; // the "ok" parameter the keys were read with
    };
    std::optional<StoredRecord> storedRecord(int recordId);
    // Brings the rows of these records in a shift's journal query up to date
    // without reading its other rows: a record now of that shift and date
    // comes in (or is replaced) where the statement's order puts it, one no
    // longer of it leaves. Where that place is not among the rows held (a row
    // entered meanwhile elsewhere), the shift is read whole. The shift's keys
    // are those storedRecord read when they are the keys for the query's date
    // and parameters, else they are read again.
    void rereadSmenaRows(int shift, const QList<int>& recordIds, const StoredRecord& stored);

    // The settings stored with the module before the command line replaces them.
    static QString storedConnectionString();

Q_SIGNALS:
    // A check refused the action; the message is for the user.
    void refusal(const QString& message);
};

extern TDataModule6* DataModule6;
