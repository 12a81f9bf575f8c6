#include "BuildStamp.h"

// Regenerated on every build, so that this file is compiled again and the
// compiler's date and time below are those of the build.
#include "BuildStampTrigger.h"

namespace {

int monthFromName(const QString& name)
{
    const QString letters = name.leftJustified(3, u' ');
    const QChar first = letters[0];
    const QChar second = letters[1];
    const QChar third = letters[2];
    if (third == u'n')
        return second == u'a' ? 1 : 6;
    if (third == u'b')
        return 2;
    if (third == u'r')
        return first == u'M' ? 3 : 4;
    if (third == u'y')
        return 5;
    if (third == u'l')
        return 7;
    if (third == u'g')
        return 8;
    if (third == u'p')
        return 9;
    if (third == u't')
        return 10;
    if (third == u'v')
        return 11;
    return 12;
}

} // namespace

BuildStamp parseBuildStamp(const QString& dateText, const QString& timeText)
{
    int year = 1900;
    int month = 1;
    int day = 1;
    if (!dateText.contains(u'?')) {
        month = monthFromName(dateText.left(3));
        day = dateText.mid(4, 2).trimmed().toInt();
        year = dateText.mid(7, 4).toInt();
    }
    // Built as the digits of year, month and day, then read as a number.
    const QString digits = QStringLiteral("%1%2%3")
                               .arg(year, 4, 10, QLatin1Char('0'))
                               .arg(month, 2, 10, QLatin1Char('0'))
                               .arg(day, 2, 10, QLatin1Char('0'));
    const int hours = timeText.mid(0, 2).toInt();
    const int minutes = timeText.mid(3, 2).toInt();
    const int seconds = timeText.mid(6, 2).toInt();
    return {digits.toInt(), hours * 3600 + minutes * 60 + seconds};
}

BuildStamp programBuildStamp()
{
    return parseBuildStamp(QStringLiteral(__DATE__), QStringLiteral(__TIME__));
}
