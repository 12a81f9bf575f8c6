#pragma once

#include <QString>

// A typed or pasted text as it is tested and stored. What a person cannot see
// does not count: white space of every kind (the no-break and the zero-width
// spaces included) and control characters around it are trimmed, so
// "Гибка" followed by a no-break space is the same name as "Гибка". Inside the
// text a line break or a tab becomes a space (these fields hold one line) and other
// control characters, NUL among them, are dropped, and so is half of a
// character split by a field's length limit.
inline bool isInvisibleInput(QChar c)
{
    switch (c.unicode()) {
    case 0x200B: // zero-width space
    case 0x200C: // zero-width non-joiner
    case 0x200D: // zero-width joiner
    case 0x2060: // word joiner
    case 0xFEFF: // zero-width no-break space
        return true;
    default:
        return c.isSpace() || c.category() == QChar::Other_Control;
    }
}

// Half of a character outside the Basic Multilingual Plane, left by a field
// that cut the text at its maximum length between the two halves: no
// character at all, and text the server would refuse.
inline QString withoutUnpairedSurrogates(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            result += c;
            result += text[++i];
        } else if (!c.isSurrogate()) {
            result += c;
        }
    }
    return result;
}

inline QString trimmedInput(const QString& input)
{
    const QString text = withoutUnpairedSurrogates(input);
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isInvisibleInput(text[begin]))
        ++begin;
    while (end > begin && isInvisibleInput(text[end - 1]))
        --end;
    QString result;
    result.reserve(end - begin);
    for (qsizetype i = begin; i < end; ++i) {
        const QChar c = text[i];
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            result += u' ';
        else if (c.category() != QChar::Other_Control)
            result += c;
    }
    return result;
}
