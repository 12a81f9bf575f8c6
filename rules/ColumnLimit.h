#pragma once

#include <QString>

// Characters as the database counts them in a varchar(n) column: a character
// outside the Basic Multilingual Plane is one, though it takes two UTF-16 units.
qsizetype storedLength(const QString& text);

// A name longer than its column would be refused by the server or, worse, cut
// by the field and stored shortened. Throws RuleRefusal naming the field and
// its limit when the text does not fit.
void requireFitsColumn(const QString& text, const QString& field, qsizetype limit);
