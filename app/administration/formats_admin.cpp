/*
 * Reads loosely typed JSON values of the service and turns them into display texts, counts and
 * optional numbers. The functions keep no state, and input they cannot read yields a fallback (a
 * dash, a zero, an empty container, nullopt or the text itself) instead of an error, so a view can
 * be built from a partial reply.
 */
#include "formats_admin.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include <app/services/api_orvane.h>

namespace administration {

QString _date(const QJsonValue& valeur) {
  const QString texte = texteJson(valeur);
  if (texte.isEmpty()) return QStringLiteral("-");
  if (texte.size() >= 10) {
    QString iso = texte;
    const qsizetype blanc = iso.indexOf(u' ');
    // The first blank becomes the T of ISO 8601: "2025-03-07 09:05:00" is parsed as
    // "2025-03-07T09:05:00".
    if (blanc >= 0) iso[blanc] = u'T';
    const QString jour = QStringLiteral("dd/MM/yyyy");
    if (iso.size() == 10) {
      const QDate date = QDate::fromString(iso, Qt::ISODate);
      if (date.isValid()) return date.toString(jour);
    } else {
      QDateTime moment = QDateTime::fromString(iso, Qt::ISODateWithMs);
      if (moment.isValid()) {
        // A time without a zone parses as local time and is shown as written; with an offset,
        // "2025-03-07T09:05:00+02:00" shows 07/03/2025 07:05.
        if (moment.timeSpec() != Qt::LocalTime) moment = moment.toUTC();
        return moment.toString(jour + QStringLiteral(" HH:mm"));
      }
    }
  }
  return texte;
}

int nombrePages(qint64 total) {
  // Ceiling division: 50 gives 99 / 50 = 1, 51 gives 100 / 50 = 2. An empty total gives 0, which
  // the clamp raises to 1.
  const qint64 pages = total <= 0 ? 0 : (total + kParPage - 1) / kParPage;
  return static_cast<int>(std::clamp<qint64>(pages, 1, 9999));
}

QString libelleComptes(qint64 total) {
  return QString::number(total) + QStringLiteral(" compte") + (total >= 2 ? QStringLiteral("s") : QString());
}

bool vraiService(const QJsonValue& valeur) {
  return (valeur.isBool() && valeur.toBool()) || texteJson(valeur) == QLatin1String("1");
}

std::optional<qint64> entierService(const QJsonValue& valeur) {
  if (valeur.isDouble()) {
    const double d = valeur.toDouble();
    // Below 2^53 a double holds whole numbers exactly; a fraction is cut toward zero, so 42.9
    // gives 42.
    if (std::isfinite(d) && std::abs(d) < 9007199254740992.0) return static_cast<qint64>(std::trunc(d));
    return std::nullopt;
  }
  if (valeur.isString()) {
    bool ok = false;
    // The whole trimmed text must be a number: " 12 " gives 12, while "12a" or an overflow gives
    // none.
    const qint64 n = valeur.toString().trimmed().toLongLong(&ok);
    if (ok) return n;
  }
  return std::nullopt;
}

QString compteOuZero(const QJsonValue& valeur) {
  return valeur.isUndefined() || valeur.isNull() ? QStringLiteral("0") : texteJson(valeur);
}

QString mebioctets(qint64 octets) { return QString::number(static_cast<double>(octets) / 1048576.0, 'f', 1); }

QJsonObject objet(const QJsonObject& depuis, const QString& cle) { return depuis.value(cle).toObject(); }

QJsonArray liste(const QJsonObject& depuis, const QString& cle) { return depuis.value(cle).toArray(); }

std::optional<QString> versionDuNom(const QString& nomFichier) {
  static const QRegularExpression motif(QStringLiteral("(\\d+\\.\\d+\\.\\d+)"));
  const QRegularExpressionMatch trouve = motif.match(nomFichier);
  if (!trouve.hasMatch()) return std::nullopt;
  return trouve.captured(1);
}

}  // namespace administration
