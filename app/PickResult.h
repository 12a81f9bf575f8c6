#pragma once

#include <QString>

// What a reference list hands back to the window that opened it for a pick:
// the row's key and its name as the receiving field shows it (trimmed). The
// operations list hands over more (product, rate) and gets a result of its own.
struct PickResult
{
    int id = 0;
    QString text;

    friend bool operator==(const PickResult&, const PickResult&) = default;
};

// What the operations list hands to the shift record editor when an operation
// is picked.
struct OperationPick
{
    int operationId = 0;
    int productId = 0;
    double basePrice = 0; // the operation's lowest rate ("Цена (min)")
    double price = 0;     // the unit price of the record: basePrice with the surcharges, see piecePrice
    QString text;         // "mark; type; kind", as the editor's "Операция" field shows it

    friend bool operator==(const OperationPick&, const OperationPick&) = default;
};
