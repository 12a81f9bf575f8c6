/*
 * Builds a proposed save name from a title and either a period or a made text, each with blank
 * runs collapsed and characters no file name may hold replaced.
 */
#include "DocumentFileName.h"

#include <QRegularExpression>

namespace {

QString fileNamePart(const QString& text)
{
    static const QRegularExpression forbidden(QStringLiteral(R"([\\/:*?"<>|\x00-\x1f\x7f])"));
    QString part = text.simplified();
    part.replace(forbidden, QStringLiteral("_"));
    return part;
}

} // namespace

QString suggestedFileName(const QString& title, const QString& period, const QString& made, const QString& suffix)
{
    QString name = fileNamePart(title);
    if (name.isEmpty())
        name = QStringLiteral("Документ");
    // A period of only blanks falls back to made; when both clean to empty, no trailing space is
    // added.
    const QString distinction = fileNamePart(period.trimmed().isEmpty() ? made : period);
    if (!distinction.isEmpty())
        name += u' ' + distinction;
    return suffix.isEmpty() ? name : name + u'.' + suffix;
}
