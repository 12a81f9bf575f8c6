#pragma once

#include <QString>

// The names of the product kinds of an operation ("naimen"): 0 is finished
// product, every other kind is blanks. Every text that names a kind, in SQL,
// in a layout's expression or on screen, is made from these.
inline QString finishedProductName()
{
    return QStringLiteral("Готовая продукция");
}

inline QString blanksName()
{
    return QStringLiteral("Заготовки");
}

// The name of the kind held in column, as an SQL expression.
inline QString productKindNameSql(const QString& column)
{
    return QStringLiteral("(CASE %1 WHEN 0 THEN '%2' ELSE '%3' END)").arg(column, finishedProductName(), blanksName());
}
