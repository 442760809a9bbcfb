/*
 * Turns the service's JSON account objects into a profile and derives the short texts shown for
 * it. The state parser settles whether a profile is there at all, then hands the object to the
 * profile parser, which has no failure case.
 */
#include "compte_orvane.h"

#include <QStringList>

#include "api_orvane.h"

namespace {

// The first character (a whole code point) of a text, upper-cased.
QString premiereLettre(const QString& texte) {
  if (texte.isEmpty()) return {};
  // A character outside the basic plane takes two UTF-16 units; cutting after the first would
  // leave half of it.
  const qsizetype longueur = texte.size() > 1 && texte[0].isHighSurrogate() && texte[1].isLowSurrogate() ? 2 : 1;
  return texte.left(longueur).toUpper();
}

}  // namespace

CompteOrvane CompteOrvane::depuis(const QJsonObject& objet) {
  CompteOrvane compte;
  compte.civilite = texteJson(objet.value(QLatin1String("civilite")));
  compte.prenom = texteJson(objet.value(QLatin1String("prenom")));
  compte.nom = texteJson(objet.value(QLatin1String("nom")));
  compte.email = texteJson(objet.value(QLatin1String("email")));
  compte.telephone = texteJson(objet.value(QLatin1String("telephone")));
  const QJsonValue admin = objet.value(QLatin1String("admin"));
  // The text "1" or "true" and the number 2 all leave the flag false.
  compte.admin = (admin.isBool() && admin.toBool()) || (admin.isDouble() && admin.toDouble() == 1.0);
  return compte;
}

QString CompteOrvane::initiales() const {
  // A blank name adds nothing: " " and "durand" give "D".
  const QString lettres = premiereLettre(prenom.trimmed()) + premiereLettre(nom.trimmed());
  if (!lettres.isEmpty()) return lettres;
  if (!email.isEmpty()) return premiereLettre(email);
  return QStringLiteral("?");
}

QString CompteOrvane::nomAffiche() const {
  QStringList morceaux;
  // Trimming serves the test only; the name is shown with its own blanks.
  if (!prenom.trimmed().isEmpty()) morceaux.append(prenom);
  if (!nom.trimmed().isEmpty()) morceaux.append(nom);
  return morceaux.isEmpty() ? email : morceaux.join(u' ');
}

std::optional<EtatOrvane> EtatOrvane::depuis(const QJsonObject& objet) {
  const QJsonValue compte = objet.value(QLatin1String("compte"));
  if (compte.isUndefined() || compte.isNull()) return EtatOrvane{};
  if (!compte.isObject()) return std::nullopt;
  return EtatOrvane{CompteOrvane::depuis(compte.toObject())};
}
