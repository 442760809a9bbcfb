#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// The profile of the signed-in account, as the web service sends it under "etat"."compte".
struct CompteOrvane {
  QString civilite;
  QString prenom;
  QString nom;
  QString email;
  QString telephone;
  bool admin = false;  // the JSON value true or the number 1

  // Each text is the text form of its key, "" when absent or null.
  static CompteOrvane depuis(const QJsonObject& objet);

  // First letters of the first and last names, upper-cased; else that of the e-mail; else "?".
  QString initiales() const;
  // First and last names that are not blank, joined by one blank; else the e-mail.
  QString nomAffiche() const;
};

// The account state object of the web service.
struct EtatOrvane {
  CompteOrvane compte;

  // None when "compte" is present but not an object; an absent or null "compte" is an empty profile.
  static std::optional<EtatOrvane> depuis(const QJsonObject& objet);
};
