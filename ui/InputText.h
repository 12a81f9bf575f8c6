#pragma once

#include <QString>

// A typed text as it is tested and stored: blanks and control characters
// around it do not count.
inline QString trimmedInput(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= u' ')
        ++begin;
    while (end > begin && text[end - 1].unicode() <= u' ')
        --end;
    return text.mid(begin, end - begin);
}
