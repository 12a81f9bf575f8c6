#pragma once

#include <QFont>

// A font the windows and reports were designed with (Tahoma, MS Sans Serif,
// Arial), or the closest this machine has: Liberation Sans has Arial's metrics,
// close to Tahoma's, and Cyrillic glyphs; DejaVu Sans is the last resort.
inline QFont designFont(const QString& family, int pointSize = 8, bool bold = false)
{
    static const bool substituted = [] {
        const QStringList closest{QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
        for (const char* designed : {"Tahoma", "MS Sans Serif", "Arial"})
            QFont::insertSubstitutions(QString::fromLatin1(designed), closest);
        return true;
    }();
    Q_UNUSED(substituted);
    QFont font(family);
    font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}

// The windows' font: Tahoma 8 pt.
inline QFont formFont(bool bold = false)
{
    return designFont(QStringLiteral("Tahoma"), 8, bold);
}
