/*
 * Counts a text's length in code points and refuses, with a message, any text longer than a
 * column's limit.
 */
#include "FieldLimit.h"

#include "MessageBox.h"

qsizetype storedLength(const QString& text)
{
    // A surrogate pair counts once, so an emoji counts 1, not 2; a lone surrogate still counts 1.
    qsizetype length = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++length;
    }
    return length;
}

bool refuseLongerThanColumn(const QString& text, const QString& field, qsizetype limit)
{
    const qsizetype length = storedLength(text);
    if (length <= limit)
        return false;
    showRefusal(QStringLiteral("Поле \"%1\" вмещает не более %2 символов, а введено %3. Сократите текст.")
                    .arg(field)
                    .arg(limit)
                    .arg(length));
    return true;
}
