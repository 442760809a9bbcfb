#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "api_orvane.h"
#include "coffre_jeton.h"
#include "compte_orvane.h"
#include "machine_orvane.h"

class QSettings;

// The one account session: who is signed in, the token, the last account state, the device identity,
// and every account operation of "compte.php". Notifies `aChange` at each change of the signed-in
// state or of the account state.
class SessionOrvane : public QObject {
  Q_OBJECT

 public:
  // What start-up uses; each empty member takes the application's own.
  struct Dependances {
    std::function<std::unique_ptr<QSettings>()> preferences;  // the user's preferences
    std::unique_ptr<CoffreJeton> coffre;                       // the keyring
    std::optional<QUrl> adresse;                               // ApiOrvane::adresseService()
    std::function<MachineOrvane(QSettings&)> machine;          // MachineOrvane::lire
    ApiOrvane::Delais delais;                                  // the client's waits (tests shorten them)
  };

  explicit SessionOrvane(Dependances dependances = {});
  ~SessionOrvane() override;

  // The application's session, made at first use.
  static SessionOrvane& instance();

  // Start-up, awaited once before the first screen: preferences, device identity, version, stored
  // token (moving the former "orvane.jeton" into the keyring), cached state, then a background
  // refresh when a token is stored and one every 900 seconds while signed in.
  QCoro::Task<> demarrer();

  QSettings* preferences() const { return _prefs.get(); }  // null before start-up
  const MachineOrvane& machine() const { return _machine; }
  ApiOrvane* api() const { return _api.get(); }  // null before start-up
  const QString& versionApplication() const { return _versionApplication; }
  const std::optional<EtatOrvane>& etat() const { return _etat; }
  bool enLigne() const { return _enLigne; }
  // A non-empty token and an account state.
  bool connecte() const;

  // Account operations: each fails with ErreurOrvane and then leaves the session unchanged.
  QCoro::Task<> connexion(QString email, QString motDePasse);
  // An empty list when the service signed the user in at once, else the channels the code went by.
  QCoro::Task<QStringList> inscription(QString civilite, QString email, QString motDePasse, QString nom,
                                       QString prenom, QString telephone);
  QCoro::Task<> confirmerCompte(QString email, QString code);
  QCoro::Task<QStringList> renvoyerCode(QString email);
  QCoro::Task<> demanderCode(QString email);
  QCoro::Task<> reinitialiser(QString email, QString code, QString motDePasse);
  QCoro::Task<> modifierProfil(QString civilite, QString nom, QString prenom, QString telephone);
  // The service's message, "" when it sends none.
  QCoro::Task<QString> changerEmail(QString email);
  QCoro::Task<> confirmerEmail(QString email, QString code);
  // Never fails: "session" signs out, no connection sets enLigne false, anything else changes nothing.
  QCoro::Task<> rafraichir();
  // Never fails: tells the service (8 s), ignores its answer, then clears the local session.
  QCoro::Task<> deconnexion();

  // Waits that tests shorten; set before start-up.
  std::chrono::milliseconds delaiDeconnexion{std::chrono::seconds(8)};
  std::chrono::milliseconds intervalleRafraichissement{std::chrono::seconds(900)};

 signals:
  void aChange();

 private:
  CorpsOrvane _identiteMachine() const;
  QCoro::Task<QJsonObject> _compte(QString action, CorpsOrvane corps);
  // `demande`: the number the request was given when it was sent (_nouvelleDemande).
  QCoro::Task<> _poser(std::optional<QString> jeton, QJsonObject objet, EtatOrvane etat, quint64 demande);
  QCoro::Task<> _poserReponse(QJsonObject reponse, bool avecJeton, quint64 demande);
  QCoro::Task<> _effacer(quint64 demande);
  quint64 _nouvelleDemande() { return ++_demandes; }
  bool _perimee(quint64 demande) const { return demande < _etatDe; }
  void _lancerRafraichissement();

  Dependances _dependances;
  std::unique_ptr<QSettings> _prefs;
  std::unique_ptr<CoffreJeton> _coffre;
  MachineOrvane _machine;
  std::unique_ptr<ApiOrvane> _api;
  QString _versionApplication;
  std::optional<EtatOrvane> _etat;
  bool _enLigne = true;
  bool _demarre = false;
  QTimer _minuteur;
  // Requests whose answer sets the session are numbered as they are sent, and the session keeps the
  // number of the one it stands for: answers come back in any order, and an older one never
  // overwrites what a newer one (or a sign-out) set.
  quint64 _demandes = 0;
  quint64 _etatDe = 0;
};
