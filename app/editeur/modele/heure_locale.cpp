/*
 * Converts between microsecond wall-clock times, ISO texts and QDateTime. Calendar arithmetic
 * stays in std::chrono, and Qt is asked only for the zone offset at a given UTC instant. That is
 * why both the current time and a text with a zone go through UTC first, while a text without a
 * zone is taken as local time already.
 */
#include "heure_locale.h"

#include <QRegularExpression>

using namespace std::chrono;

namespace {

// The local offset at a UTC instant, from the system's zone rules.
seconds decalageLocal(sys_time<microseconds> utc) {
  // floor rounds towards the past, so instants before 1970, whose counts are negative, stay in the
  // right millisecond.
  const qint64 ms = floor<milliseconds>(utc.time_since_epoch()).count();
  return seconds(QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).offsetFromUtc());
}

}  // namespace

HeureLocale maintenantLocal() {
  const auto utc = floor<microseconds>(system_clock::now());
  return HeureLocale(utc.time_since_epoch() + decalageLocal(utc));
}

QString texteIso(HeureLocale heure) {
  // Splits the time into its midnight and the time elapsed since, which is never negative, even
  // before 1970.
  const auto jour = floor<days>(heure);
  const year_month_day date(jour);
  const hh_mm_ss<microseconds> temps(heure - jour);
  const long long micro = temps.subseconds().count();
  char tampon[48];
  int n = std::snprintf(tampon, sizeof tampon, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%03lld", int(date.year()),
                        unsigned(date.month()), unsigned(date.day()), (long long)temps.hours().count(),
                        (long long)temps.minutes().count(), (long long)temps.seconds().count(), micro / 1000);
  // Completes the fraction to six digits: 123400 µs is written as .123 and then 400, while 123000
  // stops at .123.
  if (micro % 1000 != 0) n += std::snprintf(tampon + n, sizeof tampon - size_t(n), "%03lld", micro % 1000);
  return QString::fromLatin1(tampon, n);
}

std::optional<HeureLocale> lireIso(const QString& texte) {
  static const QRegularExpression motif(QStringLiteral(
      R"(^(\d{4})-?(\d\d)-?(\d\d)(?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)?\s*(Z|[+-]\d\d(?::?\d\d)?)?$)"));
  const auto m = motif.match(texte.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  const int an = m.captured(1).toInt();
  const unsigned mois = m.captured(2).toUInt();
  const unsigned jourDuMois = m.captured(3).toUInt();
  const year_month_day date{year(an), month(mois), day(jourDuMois)};
  // The pattern checks only digits; this rejects impossible dates such as 30 February.
  if (!date.ok()) return std::nullopt;
  // Groups that did not take part are empty and convert to 0, so a date alone means midnight.
  const int h = m.captured(4).toInt();
  const int mn = m.captured(5).toInt();
  const int s = m.captured(6).toInt();
  if (h > 23 || mn > 59 || s > 59) return std::nullopt;
  // Digits beyond the microsecond are dropped.
  const QString fraction = (m.captured(7) + QStringLiteral("000000")).left(6);
  // The fraction was padded on the right to six digits, so ".5" counts as 500000 µs and not 5.
  const microseconds dansLeJour = hours(h) + minutes(mn) + seconds(s) + microseconds(fraction.toLongLong());
  const auto jour = local_days(date);
  const QString zone = m.captured(8);
  if (zone.isEmpty()) return HeureLocale(jour + dansLeJour);
  seconds decalage(0);
  if (zone != QLatin1String("Z")) {
    const QString chiffres = QString(zone).remove(u':');
    // Without its colon, "+05:30" is read as 05 and 30; "+02" has no minutes, and the empty part
    // gives 0.
    decalage = hours(chiffres.mid(1, 2).toInt()) + minutes(chiffres.mid(3, 2).toInt());
    if (zone.startsWith(u'-')) decalage = -decalage;
  }
  // Subtracting the text's offset gives UTC: 18:04+02:00 is 16:04. The local offset is then looked
  // up for that very instant, since daylight saving can change it.
  const sys_time<microseconds> utc(jour.time_since_epoch() + dansLeJour - decalage);
  return HeureLocale(utc.time_since_epoch() + decalageLocal(utc));
}

QDateTime enDateTime(HeureLocale heure) {
  const auto jour = floor<days>(heure);
  const year_month_day date(jour);
  // Truncates instead of rounding, so .999900 stays .999 and cannot spill into the next second.
  const hh_mm_ss<milliseconds> temps(floor<milliseconds>(heure - jour));
  return QDateTime(QDate(int(date.year()), int(unsigned(date.month())), int(unsigned(date.day()))),
                   QTime(int(temps.hours().count()), int(temps.minutes().count()), int(temps.seconds().count()),
                         int(temps.subseconds().count())),
                   Qt::LocalTime);
}
