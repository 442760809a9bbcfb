/*
 * Builds display texts from numbers by formatting with a point, independently of the locale, and
 * then swapping in the comma. Sizes and plain seconds go through decimalVirgule, whereas
 * formatVitesse trims its zeros before the swap.
 */
#include "formats.h"

#include <algorithm>
#include <cmath>

#include <QRegularExpression>

QString decimalVirgule(double valeur, int decimales) {
  // QString::number never reads the locale and never groups.
  QString texte = QString::number(valeur, 'f', decimales < 0 ? 0 : decimales);
  // Drops the sign of a rounded zero: -0.04 at one decimal gives "-0.0", whose 2 zeros equal 4 - 1
  // - 1, so the result is "0,0".
  if (texte.startsWith(u'-') && texte.count(u'0') == texte.size() - 1 - texte.count(u'.')) texte.remove(0, 1);
  return texte.replace(u'.', u',');
}

QString formatTemps(double secondes, bool dixiemes) {
  double x = std::isfinite(secondes) && secondes > 0 ? secondes : 0;
  // Beyond a hundred million hours the tenths no longer fit the counter.
  x = std::min(x, 3.6e11);
  // Counts in tenths in both cases so the divisors below stay the same. Flooring keeps the display
  // from running ahead: 5.37 gives 53, shown as "0:05,3".
  const auto v = dixiemes ? static_cast<std::int64_t>(std::floor(x * 10)) : static_cast<std::int64_t>(std::floor(x)) * 10;
  const std::int64_t heures = v / 36000;
  const std::int64_t minutes = (v / 600) % 60;
  const std::int64_t sec = (v / 10) % 60;
  const QString deuxChiffres = QStringLiteral("%1").arg(sec, 2, 10, QChar(u'0'));
  QString texte = heures > 0 ? QStringLiteral("%1:%2:%3").arg(heures).arg(minutes, 2, 10, QChar(u'0')).arg(deuxChiffres)
                             : QStringLiteral("%1:%2").arg(minutes).arg(deuxChiffres);
  if (dixiemes) texte += u',' + QString::number(v % 10);
  return texte;
}

QString formatOctets(std::int64_t octets) {
  const double n = octets > 0 ? double(octets) : 0;
  if (n < 1048576) return decimalVirgule(n / 1024, 0) + QStringLiteral(" Ko");
  if (n >= 1073741824) return decimalVirgule(n / 1073741824, 2) + QStringLiteral(" Go");
  return decimalVirgule(n / 1048576, 1) + QStringLiteral(" Mo");
}

QString formatSecondes(double secondes) { return decimalVirgule(secondes, 1) + QStringLiteral(" s"); }

QString formatVitesse(double facteur) {
  QString texte = QString::number(facteur, 'f', 2);
  // Removes trailing zeros along with a point left bare: "1.50" becomes "1.5", "2.00" becomes "2",
  // and "10.00" keeps the zero before its point.
  static const QRegularExpression zeros(QStringLiteral("\\.?0+$"));
  const QRegularExpressionMatch trouve = zeros.match(texte);
  if (trouve.hasMatch()) texte.remove(trouve.capturedStart(), trouve.capturedLength());
  texte.replace(QLatin1Char('.'), QLatin1Char(','));
  return texte + QStringLiteral("×");
}
