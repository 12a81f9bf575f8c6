#pragma once

#include "AccessRole.h"

#include <QString>

#include <optional>

// The kinds of product the reports choose between ("Вид продукции").
enum class ProductKind {
    All,
    Finished, // "Готовая продукция"
    Blanks,   // "Заготовки"
};

// What a person may ask of the program; every such question is asked of the session.
enum class Action {
    AddRecord,          // a new shift record
    ChangeRecord,
    DeleteRecord,
    AcceptRecord,       // the acceptance mark of a record
    BrowseJournal,      // another date, shift or day-off state; "Обновить"
    EditReference,      // workers, products, operations, types, prices
    OpenTimesheet,
    RebuildTimesheet,
    PeriodReports,      // the reports by workers and products and the summary workbook
    ProductDetailReport,
    RowHistory,         // the change history of one record, worker or operation
    PeriodChanges,      // every change of a period ("Изменения за период")
    UndoChange,         // deleted records brought back, a change taken back
    CloseMonth,         // closing a month's wages and reopening it
};

// The role as people call it ("Администратор", "Мастер смены", "Склад",
// "Только просмотр"); empty for nobody signed in.
QString roleText(AccessRole role);

// The signed-in user: the role, decided once at sign-in, and what it allows.
class Session
{
public:
    Session() = default; // nobody has signed in: nothing is allowed
    explicit Session(AccessRole role) : m_role(role) {}

    // The session of a password, already trimmed; none for a wrong one.
    // The only place a password is compared.
    static std::optional<Session> signIn(const QString& password);

    AccessRole role() const { return m_role; }
    bool may(Action action) const;
    // Throws RuleRefusal with the action's message when the role does not allow it.
    void require(Action action) const;
    static QString refusalMessage(Action action);

    // The product kind the role is held to in the reports, if any.
    std::optional<ProductKind> fixedProductKind() const;
    bool seesProductKind(ProductKind kind) const;
    // The kind a report reads when the user asks for kind: that one when the
    // role sees it, else the kind the role is held to.
    ProductKind productKindToRead(ProductKind asked) const;

private:
    AccessRole m_role = AccessRole::None;
};
