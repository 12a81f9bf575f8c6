#pragma once

#include "RecordPlace.h"
#include "rules/CrewLookup.h"
#include "rules/ShiftRecords.h"

#include <QAbstractTableModel>
#include <QString>

#include <vector>

// The operation of a crew's row, priced by the rules for the crew's date and
// shift when it was picked (storing prices each row again).
struct CrewOperation
{
    int operationId = 0; // 0: none picked yet
    int productId = 0;
    double basePrice = 0;
    double price = 0;
    QString text; // "mark; type; kind"
};

// One worker's row of a crew's entry.
struct CrewRow
{
    CrewMember worker;
    CrewOperation operation;
    QString quantity;
    QString rejects = QStringLiteral("0");
    QString hours;
    QString colour;
    QString refusal; // why the last "Запись" refused the row; empty when it did not
};

// The rows of a crew's entry and what the grid shows of them. The prices and
// the sum of a row follow its numbers as they are typed, from the price the
// pick gave: nothing is read from the database for them.
class CrewModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Worker, Operation, Quantity, Rejects, Hours, Colour, BasePrice, FinalPrice, Sum, Refusal, ColumnCount };

    explicit CrewModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void clear();
    // Appends a row per worker with the operation; a worker already listed
    // with that operation is not listed twice. The first row added, -1 when none.
    int addWorkers(const std::vector<CrewMember>& workers, const CrewOperation& operation);
    void removeRow(int row);
    void setWorker(int row, const CrewMember& worker);
    void setOperation(int row, const CrewOperation& operation);
    void setOperationOfAll(const CrewOperation& operation);

    int rows() const { return int(m_rows.size()); }
    const CrewRow& row(int row) const { return m_rows.at(size_t(row)); }
    // The typed numbers: quantity, rejects, hours and, for painting, the colour.
    bool isTyped(int row, int column) const;
    QString text(int row, int column) const;
    // Sets a typed number; a refused row is no longer marked once it changes.
    void setText(int row, int column, const QString& text);
    // Copies the first row's value of a typed column into the rows where it is empty.
    void fillDown(int column);

    // The rows as the rules store them, for the crew's day and shift.
    std::vector<ShiftRecordEntry> entries(const RecordPlace& place) const;
    // Marks the refused rows with their reasons; every other row is unmarked.
    void markRefused(const std::vector<RefusedEntry>& refused);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    static bool painting(const CrewRow& row);
    void rowChanged(int row);

    std::vector<CrewRow> m_rows;
};
