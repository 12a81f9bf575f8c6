#pragma once

#include <QFont>

// The windows' font: Tahoma 8 pt, or the closest font this machine has
// (Liberation Sans on Linux: Arial's metrics, close to Tahoma's, with Cyrillic glyphs).
inline QFont formFont(bool bold = false)
{
    static const bool substituted = [] {
        QFont::insertSubstitutions(QStringLiteral("Tahoma"), {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
        return true;
    }();
    Q_UNUSED(substituted);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    font.setBold(bold);
    return font;
}
