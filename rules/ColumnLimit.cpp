#include "ColumnLimit.h"

#include "RuleRefusal.h"

// Counts text as the database stores it, a surrogate pair such as an emoji being one character,
// and refuses with a RuleRefusal naming the field when the count exceeds a column's limit.
qsizetype storedLength(const QString& text)
{
    qsizetype length = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++length;
    }
    return length;
}

void requireFitsColumn(const QString& text, const QString& field, qsizetype limit)
{
    const qsizetype length = storedLength(text);
    if (length <= limit)
        return;
    throw RuleRefusal(QStringLiteral("Поле \"%1\" вмещает не более %2 символов, а введено %3. Сократите текст.")
                          .arg(field)
                          .arg(limit)
                          .arg(length));
}
