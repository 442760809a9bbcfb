#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

// How the console reads and shows the values of "admin.php": the service is loose about types (a
// flag may come as true, 1 or "1"; a count as a number or a text), so every reading is forgiving.
namespace administration {

inline constexpr int kParPage = 50;

// A date of the service: "2025-03-07" as 07/03/2025, "2025-03-07 09:05:00" as 07/03/2025 09:05 (a
// time with a zone in UTC); any other text unchanged; nothing as "-".
QString _date(const QJsonValue& valeur);

// The users tab's page count: the total over 50, rounded up, within 1 and 9999.
int nombrePages(qint64 total);
// "0 compte", "1 compte", "2 comptes".
QString libelleComptes(qint64 total);

// The boolean true or a text form of "1".
bool vraiService(const QJsonValue& valeur);
// A whole number sent as a number or as its text; none otherwise.
std::optional<qint64> entierService(const QJsonValue& valeur);
// The text form of a value, "0" when it is absent or null.
QString compteOuZero(const QJsonValue& valeur);
// Bytes as mebibytes with one decimal and a point ("4.0").
QString mebioctets(qint64 octets);

// The object or list under a key, empty when it is something else.
QJsonObject objet(const QJsonObject& depuis, const QString& cle);
QJsonArray liste(const QJsonObject& depuis, const QString& cle);

// The first "1.2.3" of an installer's file name, none when there is none.
std::optional<QString> versionDuNom(const QString& nomFichier);

}  // namespace administration
