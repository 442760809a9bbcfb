#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include "donnees.h"
#include "http.h"

// A scripted reply or fault for the requests of one endpoint file (and action), as read from JSON.
struct Consigne {
  QString fichier;
  std::optional<QString> action;  // none: every action of the file
  QJsonObject si;                 // request fields (JSON body, form fields, query) that must match
  int fois = 1;                   // how many requests it serves; 0 or less: all of them

  std::optional<int> statut;      // with or without `corps`, the reply replaces the service's own
  std::optional<QByteArray> corps;
  Entetes entetes;
  Reponse livraison;              // only its fault and pacing fields are used

  // None, with `erreur` set, when the object is not a valid instruction.
  static std::optional<Consigne> lire(const QJsonObject& objet, QString& erreur);
};

// Routes each request: the control endpoint (when enabled), then scripted instructions, then the
// service's own behaviour; records every request outside the control endpoint.
class Routeur {
 public:
  Routeur(Donnees& donnees, bool controle);

  Reponse repondre(const Requete& requete);
  bool ajouter(const QJsonValue& consignes, QString& erreur);

 private:
  Reponse controler(const Requete& requete);
  void noter(const Requete& requete, const QString& fichier, const QString& action);
  static QString valeur(const Requete& requete, const QString& cle);

  Donnees& _donnees;
  bool _controle;
  QList<Consigne> _consignes;
  QJsonArray _journal;
};
