#pragma once

#include <QString>

// A new identifier: the prefix, the current time in microseconds since the epoch in base 36, and
// a counter of this process in base 36 (the first identifier of a run ends in "1"), so that two
// identifiers made in the same microsecond still differ. Prefixes: "e" clips, "p" tracks,
// "m" projects.
QString nouvelId(const QString& prefixe = QStringLiteral("e"));
