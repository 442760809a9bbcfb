/*
 * Turns durations into the recorder's clock texts with integer divisions only, so a second or a
 * tenth appears once it is complete and is never rounded up.
 */
#include "recorder_clocks.h"

namespace {

using std::chrono::microseconds;

QString twoDigits(long long value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

// A negative duration (a trim handle not yet placed) reads as zero rather than as "-1:-5".
microseconds notNegative(microseconds duration) { return duration.count() < 0 ? microseconds(0) : duration; }

}  // namespace

QString readoutClock(microseconds duration) {
  const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(notNegative(duration)).count();
  return twoDigits(seconds / 60 % 60) + QLatin1Char(':') + twoDigits(seconds % 60);
}

QString trimClock(microseconds duration) {
  // For 3,725,480,000 microseconds this gives 37,254 tenths, hence 3,725 seconds: 62 minutes
  // reduced to 2, then 5 seconds and tenth 4, "02:05.4".
  const long long tenths = notNegative(duration).count() / 100'000;
  const long long seconds = tenths / 10;
  return twoDigits(seconds / 60 % 60) + QLatin1Char(':') + twoDigits(seconds % 60) + QLatin1Char('.') +
         QString::number(tenths % 10);
}
