/*
 * Decides what the signed-in role may do. signIn compares a password with the role logins' first
 * passwords and gives the session of the matching role. may answers per action, and require turns
 * a no into a RuleRefusal carrying refusalMessage's text. The product-kind methods hold the
 * Warehouse role to finished products in what it reads and accepts.
 */
#include "Session.h"

#include "RoleLogins.h"
#include "RuleRefusal.h"

QString roleText(AccessRole role)
{
    // None gives an empty caption, as does any value outside the listed ones.
    switch (role) {
    case AccessRole::None:
        return {};
    case AccessRole::ReadOnly:
        return QStringLiteral("Только просмотр");
    case AccessRole::ShiftMaster:
        return QStringLiteral("Мастер смены");
    case AccessRole::Warehouse:
        return QStringLiteral("Склад");
    case AccessRole::Administrator:
        return QStringLiteral("Администратор");
    }
    return {};
}

// The passwords of a database without role logins are the role logins' first ones.
std::optional<Session> Session::signIn(const QString& password)
{
    // The list is scanned in order and the first login whose first password equals the typed one
    // wins; both administrator logins give the same role.
    for (const RoleLogin& login : roleLogins()) {
        if (password == login.firstPassword)
            return Session(login.role);
    }
    return std::nullopt;
}

bool Session::may(Action action) const
{
    const AccessRole role = m_role;
    const bool administrator = role == AccessRole::Administrator;
    // A value outside the listed actions falls out of the switch and is refused.
    switch (action) {
    case Action::AddRecord:
        return administrator || role == AccessRole::ShiftMaster;
    case Action::ChangeRecord:
    case Action::DeleteRecord:
    case Action::EditReference:
    case Action::OpenTimesheet:
    case Action::RebuildTimesheet:
    case Action::PeriodChanges:
    case Action::UndoChange:
    case Action::CloseMonth:
        return administrator;
    case Action::AcceptRecord:
        return administrator || role == AccessRole::Warehouse;
    case Action::BrowseJournal:
    case Action::RowHistory: // whoever works with the journal's records
        return administrator || role == AccessRole::ShiftMaster || role == AccessRole::Warehouse;
    case Action::PeriodReports:
        // Only the administrator and the read-only role get the period reports; the shift master
        // and the warehouse do not.
        return administrator || role == AccessRole::ReadOnly;
    case Action::ProductDetailReport:
        // Any signed-in role may have it, but a default session may not.
        return role != AccessRole::None;
    }
    return false;
}

void Session::require(Action action) const
{
    if (!may(action))
        throw RuleRefusal(refusalMessage(action));
}

QString Session::refusalMessage(Action action)
{
    switch (action) {
    case Action::AddRecord:
        return QStringLiteral("Недостаточно прав для заведения записей.");
    case Action::ChangeRecord:
        return QStringLiteral("Недостаточно прав для изменения записей.");
    case Action::DeleteRecord:
        return QStringLiteral("Недостаточно прав для удаления записей.");
    case Action::AcceptRecord:
        return QStringLiteral("Недостаточно прав для приёмки записей.");
    case Action::BrowseJournal:
        return QStringLiteral("Недостаточно прав для работы с журналом.");
    case Action::EditReference:
        return QStringLiteral("Недостаточно прав для изменения справочников.");
    case Action::OpenTimesheet:
        return QStringLiteral("Недостаточно прав для работы с табелем по времени.");
    case Action::RebuildTimesheet:
        return QStringLiteral("Недостаточно прав для перестроения табеля.");
    case Action::PeriodReports:
    case Action::ProductDetailReport:
    case Action::PeriodChanges:
        return QStringLiteral("Недостаточно прав для этого отчета.");
    case Action::RowHistory:
        return QStringLiteral("Недостаточно прав для просмотра истории изменений.");
    case Action::UndoChange:
        return QStringLiteral("Недостаточно прав для восстановления записей.");
    case Action::CloseMonth:
        return QStringLiteral("Недостаточно прав для закрытия месяца.");
    }
    return {};
}

std::optional<ProductKind> Session::fixedProductKind() const
{
    // Only Warehouse is held to a kind, and that kind is finished products.
    if (m_role == AccessRole::Warehouse)
        return ProductKind::Finished;
    return std::nullopt;
}

bool Session::seesProductKind(ProductKind kind) const
{
    // A default session sees no kind. A role not held to a kind sees every one, All included,
    // while Warehouse sees Finished alone, not even All.
    if (m_role == AccessRole::None)
        return false;
    const std::optional<ProductKind> fixed = fixedProductKind();
    return !fixed || *fixed == kind;
}

ProductKind Session::productKindToRead(ProductKind asked) const
{
    // Example: Warehouse asking for All or Blanks reads Finished, and the administrator asking for
    // Blanks reads Blanks. A default session sees nothing and has no fixed kind, so it gets back
    // the kind it asked for.
    return seesProductKind(asked) ? asked : fixedProductKind().value_or(asked);
}
