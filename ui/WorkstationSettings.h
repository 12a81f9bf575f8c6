#pragma once

#include <QSettings>

// What this workstation remembers for its user between runs (window places,
// column widths): the desktop's own settings store, never the server, since
// it differs from one screen and one person to the next.
inline QSettings workstationSettings()
{
    return QSettings(QStringLiteral("Tabel"), QStringLiteral("tabel"));
}
