#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "http.h"

// The service's own behaviour when no script says otherwise: accounts, sessions, confirmation codes,
// support contacts, published versions and chunked uploads. Passwords are kept as salted PBKDF2
// digests and session tokens as SHA-256 digests; with a folder, everything but codes and uploads in
// progress survives a restart.
class Donnees {
 public:
  struct Reglages {
    QString dossier;        // "" keeps everything in memory
    QStringList admins;     // addresses whose accounts are administrators
    QString adresseFichiers;  // http://host:port, the origin of the installers' download addresses
    std::function<void(const QString&)> annoncer;  // prints a line (confirmation codes among them)
  };

  explicit Donnees(Reglages reglages);
  void poserAdresseFichiers(QString origine) { _reglages.adresseFichiers = std::move(origine); }

  // One request to an endpoint file ("compte.php", "contacts.php", "versions.php", "admin.php") or a
  // download ("telechargement").
  Reponse traiter(const Requete& requete, const QString& fichier, const QString& action);

  // For the control endpoint.
  QJsonObject exporter() const;  // accounts (without digests), sessions, versions, uploads
  QJsonObject codes() const;     // the codes waiting, by purpose and address
  QString creerCompte(const QJsonObject& champs);  // "" or the refusal's message
  // Publishes an installer for "linux" as an upload would, unless the same one is already there;
  // "" or the reason it could not.
  QString offrir(const QString& numero, qint64 build, const QByteArray& installateur, const QString& notes);
  void vider();

 private:
  struct Compte {
    qint64 id = 0;
    QString civilite, prenom, nom, email, telephone;
    QByteArray sel, empreinte;
    bool admin = false, confirme = false, bloque = false;
    QDateTime creeLe, vuLe;
  };
  struct Session {
    QByteArray jeton;  // SHA-256 of the token
    qint64 compte = 0;
    QString machineId, machineNom, plateforme, versionApp;
    QDateTime creeLe, vuLe;
    bool revoquee = false;
  };
  struct Code {
    QString code;
    QString cible;  // the new address of an e-mail change
    QDateTime expire;
    int essais = 0;
  };
  struct Version {
    qint64 id = 0;
    QString plateforme, version, fichier, notes, sha256;
    qint64 build = 0, taille = 0, telechargements = 0;
    bool actif = true;
    QDateTime publieLe;
    QByteArray octets;  // in memory when there is no folder
  };
  struct Envoi {
    QString plateforme, version, nomFichier, notes;
    qint64 build = 0, taille = 0, compte = 0;
    QMap<int, QByteArray> morceaux;
  };

  using Champs = QJsonObject;

  Reponse compte(const QString& action, const Champs& champs, const Requete& requete);
  Reponse admin(const QString& action, const Champs& champs, const Requete& requete);
  Reponse contacts() const;
  Reponse versions(const Requete& requete) const;
  Reponse telecharger(const Requete& requete);
  Reponse morceau(const Requete& requete, qint64 compteId);

  // Stores a complete installer as a new version; its id, or none when it cannot be stored.
  std::optional<qint64> publier(const QString& plateforme, const QString& numero, qint64 build,
                                const QString& nomFichier, const QString& notes, const QByteArray& octets);
  Reponse ouvrirSession(Compte& compte, const Champs& champs);
  QJsonObject etat(const Compte& compte) const;
  Compte* parEmail(const QString& email);
  Compte* parId(qint64 id);
  // The account of the request's bearer token, when its session is open and the account not blocked.
  Compte* porteur(const Requete& requete, Session** session = nullptr);
  QString nouveauCode(const QString& objet, const QString& email, const QString& cible = {});
  // "" when the code is right; else the refusal code ("code_invalide", "trop_essais").
  QString verifierCode(const QString& objet, const QString& email, const QString& code, QString* cible = nullptr);
  QStringList canaux(const Compte& compte) const;

  static QByteArray deriver(const QString& motDePasse, const QByteArray& sel);
  static QString aleatoireHex(int octets);
  static QString date(const QDateTime& moment);

  void charger();
  void sauver() const;
  QString cheminFichier(qint64 version) const;

  Reglages _reglages;
  QList<Compte> _comptes;
  QList<Session> _sessions;
  QMap<QString, Code> _codes;  // "purpose email" -> code
  QList<Version> _versions;
  QMap<QString, Envoi> _envois;
  qint64 _prochainCompte = 1;
  qint64 _prochaineVersion = 1;
};
