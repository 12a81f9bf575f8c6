#pragma once

#include <QString>

#include <compare>

// When the program was built: the date as the number yyyymmdd and the time as
// seconds since midnight. The database keeps the newest stamp that connected.
struct BuildStamp
{
    int date = 0;
    int time = 0;

    auto operator<=>(const BuildStamp&) const = default;
};

// From the compiler's date text ("Dec 12 2026", "Mar  1 2026") and time text
// ("16:44:05"). The month is told by its letters; a date without real values
// ("??? ?? ????") counts as 1 January 1900.
BuildStamp parseBuildStamp(const QString& dateText, const QString& timeText);

// The stamp of this build of the program.
BuildStamp programBuildStamp();
