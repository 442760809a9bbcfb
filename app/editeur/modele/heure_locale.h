#pragma once

// Local wall-clock times to the microsecond, as projects carry them. QDateTime stops at the
// millisecond, which would lose the microseconds a project file keeps.

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

using HeureLocale = std::chrono::local_time<std::chrono::microseconds>;

// Now, in local time.
HeureLocale maintenantLocal();

// "2026-12-15T18:04:05.123" with three more digits only when the microseconds are not zero.
QString texteIso(HeureLocale heure);

// An ISO-8601 date-time: a date alone, or with a time (T or a space between), seconds and any
// fraction optional, and an optional zone (Z or +hh:mm), in which case the time is turned into
// local time. None when the text is not such a date-time.
std::optional<HeureLocale> lireIso(const QString& texte);

// For display: the same local time, to the millisecond.
QDateTime enDateTime(HeureLocale heure);
