/*
 * Runs the account session: start-up restores the token and the cached state, account operations
 * post to one endpoint, and the replies that carry a state pass through one path that checks and
 * stores them. The token lives in the client and the keyring, the state in memory and the
 * preferences. Operations that may change the state take a request number before sending, and an
 * answer older than the one last applied is dropped. Start-up must have created the client first,
 * otherwise the account operations throw.
 */
#include "session_orvane.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSettings>
#include <QVariant>
#include <algorithm>
#include <stdexcept>

#include "infos_orvane.h"

namespace {

const QString kCompte = QStringLiteral("compte.php");
const QString kCleEtat = QStringLiteral("orvane.etat");
const QString kCleAncienJeton = QStringLiteral("orvane.jeton");

void noterCoffreInutilisable() {
  qWarning("session: the keyring cannot be used; the session token is kept in memory for this run only");
}

// A success that lacks what the operation needs is a reply the client cannot use.
ErreurOrvane reponseInutilisable() {
  return ErreurOrvane(QStringLiteral("Réponse inattendue du serveur (200)."), QStringLiteral("serveur"));
}

QStringList canaux(const QJsonObject& reponse) {
  QStringList liste;
  for (const QJsonValue& canal : reponse.value(QLatin1String("canaux")).toArray()) liste.append(texteJson(canal));
  return liste;
}

}  // namespace

SessionOrvane::SessionOrvane(Dependances dependances) : _dependances(std::move(dependances)) {
  _coffre = std::move(_dependances.coffre);
  // A caller may supply its own token store; the user's keyring is the default.
  if (!_coffre) _coffre = std::make_unique<CoffreTrousseau>();
  connect(&_minuteur, &QTimer::timeout, this, [this] {
    // The timer keeps running while signed out; its ticks then do nothing.
    if (connecte()) _lancerRafraichissement();
  });
}

SessionOrvane::~SessionOrvane() = default;

SessionOrvane& SessionOrvane::instance() {
  // Owned by the application object, so it goes before Qt does; made again for a new one.
  static QPointer<SessionOrvane> unique;
  if (!unique) {
    unique = new SessionOrvane();
    unique->setParent(QCoreApplication::instance());
  }
  return *unique;
}

bool SessionOrvane::connecte() const {
  // A token alone is not enough: after a start without a usable cached state, this stays false
  // until a refresh has brought one.
  return _api && _api->jeton && !_api->jeton->isEmpty() && _etat.has_value();
}

QCoro::Task<> SessionOrvane::demarrer() {
  if (_demarre) co_return;
  // Set before the first wait, so that a second call made during the keyring read returns at once
  // instead of starting everything twice.
  _demarre = true;
  QPointer<SessionOrvane> garde(this);

  _prefs = _dependances.preferences ? _dependances.preferences() : std::make_unique<QSettings>();
  // The preferences must exist by now, since the machine identity may read or store its fallback
  // there.
  _machine = _dependances.machine ? _dependances.machine(*_prefs) : MachineOrvane::lire(*_prefs);

  if (QCoreApplication::instance() != nullptr) {
    const auto lue = InfosOrvane::decouper(QCoreApplication::applicationVersion(),
                                           QCoreApplication::instance()->property("buildNumber").toString());
    // Joined again as "1.1.2+5", or "1.1.2" alone when there is no build.
    _versionApplication = lue.build.isEmpty() ? lue.version : lue.version + u'+' + lue.build;
  }

  CoffreJeton::Lecture lecture = co_await _coffre->lire();
  if (!garde) co_return;
  if (!lecture.utilisable) noterCoffreInutilisable();
  std::optional<QString> jeton = lecture.jeton;
  // An empty stored token counts as none.
  if (jeton && jeton->isEmpty()) jeton.reset();
  if (!jeton && _prefs->contains(kCleAncienJeton)) {
    // The former clear-text copy goes in every case: the token is kept nowhere but the keyring.
    const QString ancien = _prefs->value(kCleAncienJeton).toString();
    if (!ancien.isEmpty()) {
      // Used for this run even if the keyring then refuses it, so the user stays signed in.
      jeton = ancien;
      const bool ecrit = co_await _coffre->ecrire(ancien);
      if (!garde) co_return;
      if (!ecrit) noterCoffreInutilisable();
    }
    // Removed only after the write has returned, so a run cut short during the write still finds
    // the copy next time.
    _prefs->remove(kCleAncienJeton);
    _prefs->sync();
  }

  // Created last, once the token is known. Until then account calls throw and a refresh returns
  // without doing anything.
  _api = std::make_unique<ApiOrvane>(_machine.identifiant, jeton,
                                     _dependances.adresse ? *_dependances.adresse : ApiOrvane::adresseService());
  _api->delais = _dependances.delais;

  // The cached state makes the session usable at once, even offline, and the refresh then corrects
  // it. Without a token the cache is not read.
  if (jeton) {
    const QJsonDocument cache =
        QJsonDocument::fromJson(_prefs->value(kCleEtat).toString().toUtf8());
    if (cache.isObject()) _etat = EtatOrvane::depuis(cache.object());
    _lancerRafraichissement();
  }
  _minuteur.start(intervalleRafraichissement);
}

// Added to the four operations whose reply may open a session: sign-in, registration, account
// confirmation and password reset.
CorpsOrvane SessionOrvane::_identiteMachine() const {
  return {{QStringLiteral("machine_id"), _machine.identifiant},
          {QStringLiteral("machine_nom"), _machine.nomPoste},
          {QStringLiteral("plateforme"), _machine.plateforme},
          {QStringLiteral("version_app"), _versionApplication}};
}

QCoro::Task<QJsonObject> SessionOrvane::_compte(QString action, CorpsOrvane corps) {
  // A call before start-up is a programming error, hence a type other than ErreurOrvane; the
  // caller gets it when awaiting.
  if (!_api) throw std::logic_error("the session has not started");
  co_return co_await _api->appeler(kCompte, action, corps);
}

// With avecJeton the reply must bring a non-empty text token; without it the token in use is kept.
// A reply that fails a check throws and leaves the session as it was.
QCoro::Task<> SessionOrvane::_poserReponse(QJsonObject reponse, bool avecJeton, quint64 demande) {
  // Everything is checked before anything is stored.
  std::optional<QString> jeton;
  if (avecJeton) {
    const QJsonValue valeur = reponse.value(QLatin1String("jeton"));
    if (!valeur.isString() || valeur.toString().isEmpty()) throw reponseInutilisable();
    jeton = valeur.toString();
  }
  const QJsonValue objet = reponse.value(QLatin1String("etat"));
  if (!objet.isObject()) throw reponseInutilisable();
  std::optional<EtatOrvane> etat = EtatOrvane::depuis(objet.toObject());
  if (!etat) throw reponseInutilisable();
  // The raw object travels beside the parsed one because the cache stores what the service sent.
  QJsonObject etatBrut = objet.toObject();
  co_await _poser(std::move(jeton), std::move(etatBrut), std::move(*etat), demande);
}

// Installs a checked answer: token first, then state, cache and signal. Without a token the
// keyring is left alone and nothing is waited for.
QCoro::Task<> SessionOrvane::_poser(std::optional<QString> jeton, QJsonObject objet, EtatOrvane etat,
                                    quint64 demande) {
  QPointer<SessionOrvane> garde(this);
  if (_perimee(demande)) co_return;
  // Marked before the keyring wait, so that an older answer arriving meanwhile is refused. With
  // requests 3 and 4 pending, if 4 is answered first the mark becomes 4 and answer 3 is dropped.
  _etatDe = demande;
  if (jeton) {
    // The client gets the token before the keyring does, so requests can use it during the write
    // and also when the write fails.
    _api->jeton = *jeton;
    const bool ecrit = co_await _coffre->ecrire(*jeton);
    if (!garde) co_return;
    if (!ecrit) noterCoffreInutilisable();
    // A newer answer may have come while the keyring wrote.
    if (_perimee(demande)) co_return;
  }
  _etat = std::move(etat);
  // Written only with the state it mirrors; the next start parses it back through
  // EtatOrvane::depuis.
  _prefs->setValue(kCleEtat, QString::fromUtf8(QJsonDocument(objet).toJson(QJsonDocument::Compact)));
  _prefs->sync();
  emit aChange();
}

QCoro::Task<> SessionOrvane::_effacer(quint64 demande) {
  QPointer<SessionOrvane> garde(this);
  // The mark only moves up: at 7, a request numbered 5 leaves it at 7. Lowering it would let
  // outdated answers in again.
  _etatDe = std::max(_etatDe, demande);
  // Memory is cleared before the wait, so connecte() is false at once and a pending refresh finds
  // its token gone.
  if (_api) _api->jeton.reset();
  _etat.reset();
  const bool efface = co_await _coffre->effacer();
  if (!garde) co_return;
  if (!efface) qWarning("session: the keyring entry of the session token could not be deleted");
  // Null when signing out before start-up; there is then no cached state to remove through it.
  if (_prefs) {
    _prefs->remove(kCleEtat);
    _prefs->sync();
  }
  emit aChange();
}

QCoro::Task<> SessionOrvane::connexion(QString email, QString motDePasse) {
  // The address is trimmed, the password goes out exactly as typed.
  CorpsOrvane corps{{QStringLiteral("email"), email.trimmed()}, {QStringLiteral("mot_de_passe"), motDePasse}};
  corps += _identiteMachine();
  // Arguments of an awaited call are named locals: g++ 12 destroys temporaries of a co_await too early.
  const QString action = QStringLiteral("connexion");
  // Taken before sending, so that answers are ranked by when they were asked for, not by when they
  // arrive.
  const quint64 demande = _nouvelleDemande();
  const QJsonObject reponse = co_await _compte(action, corps);
  // Reached only if the call did not throw, so the service has answered, even if the reply is then
  // refused as unusable.
  _enLigne = true;
  co_await _poserReponse(reponse, true, demande);
}

// Two outcomes: a reply with both token and state signs the user in and gives an empty list; any
// other reply opens no session and gives its "canaux" texts.
QCoro::Task<QStringList> SessionOrvane::inscription(QString civilite, QString email, QString motDePasse,
                                                    QString nom, QString prenom, QString telephone) {
  CorpsOrvane corps{{QStringLiteral("civilite"), civilite},
                    {QStringLiteral("prenom"), prenom.trimmed()},
                    {QStringLiteral("nom"), nom.trimmed()},
                    {QStringLiteral("email"), email.trimmed()},
                    {QStringLiteral("telephone"), telephone},
                    {QStringLiteral("mot_de_passe"), motDePasse}};
  corps += _identiteMachine();
  const QString action = QStringLiteral("inscription");
  const quint64 demande = _nouvelleDemande();
  const QJsonObject reponse = co_await _compte(action, corps);
  // Remembered because the branch without a session has no other reason to notify: it signals only
  // a return from offline.
  const bool etaitHorsLigne = !_enLigne;
  _enLigne = true;
  const QJsonValue jeton = reponse.value(QLatin1String("jeton"));
  if (jeton.isString() && !jeton.toString().isEmpty() && reponse.value(QLatin1String("etat")).isObject()) {
    co_await _poserReponse(reponse, true, demande);
    co_return QStringList();
  }
  if (etaitHorsLigne) emit aChange();
  co_return canaux(reponse);
}

QCoro::Task<> SessionOrvane::confirmerCompte(QString email, QString code) {
  CorpsOrvane corps{{QStringLiteral("email"), email.trimmed()}, {QStringLiteral("code"), code.trimmed()}};
  corps += _identiteMachine();
  const QString action = QStringLiteral("confirmer_compte");
  const quint64 demande = _nouvelleDemande();
  const QJsonObject reponse = co_await _compte(action, corps);
  _enLigne = true;
  co_await _poserReponse(reponse, true, demande);
}

// Takes no request number, since the reply does not touch the session.
QCoro::Task<QStringList> SessionOrvane::renvoyerCode(QString email) {
  const CorpsOrvane corps{{QStringLiteral("email"), email.trimmed()}};
  const QString action = QStringLiteral("renvoyer_code");
  const QJsonObject reponse = co_await _compte(action, corps);
  co_return canaux(reponse);
}

QCoro::Task<> SessionOrvane::demanderCode(QString email) {
  const CorpsOrvane corps{{QStringLiteral("email"), email.trimmed()}};
  const QString action = QStringLiteral("oubli");
  // The reply is not used; returning without an exception is the success.
  co_await _compte(action, corps);
}

QCoro::Task<> SessionOrvane::reinitialiser(QString email, QString code, QString motDePasse) {
  CorpsOrvane corps{{QStringLiteral("email"), email.trimmed()},
                    {QStringLiteral("code"), code.trimmed()},
                    {QStringLiteral("mot_de_passe"), motDePasse}};
  corps += _identiteMachine();
  const QString action = QStringLiteral("reinitialiser");
  const quint64 demande = _nouvelleDemande();
  const QJsonObject reponse = co_await _compte(action, corps);
  // The reset also signs in: its reply must carry a token and a state.
  co_await _poserReponse(reponse, true, demande);
}

QCoro::Task<> SessionOrvane::modifierProfil(QString civilite, QString nom, QString prenom, QString telephone) {
  const CorpsOrvane corps{{QStringLiteral("civilite"), civilite},
                          {QStringLiteral("prenom"), prenom.trimmed()},
                          {QStringLiteral("nom"), nom.trimmed()},
                          {QStringLiteral("telephone"), telephone}};
  const QString action = QStringLiteral("profil");
  const quint64 demande = _nouvelleDemande();
  const QJsonObject reponse = co_await _compte(action, corps);
  // The profile shown comes from the state in the reply, not from the values just sent.
  co_await _poserReponse(reponse, false, demande);
}

QCoro::Task<QString> SessionOrvane::changerEmail(QString email) {
  const CorpsOrvane corps{{QStringLiteral("email"), email.trimmed()}};
  const QString action = QStringLiteral("changer_email");
  const QJsonObject reponse = co_await _compte(action, corps);
  // The local profile keeps its address here; only confirmerEmail installs a new state.
  co_return texteJson(reponse.value(QLatin1String("message")));
}

QCoro::Task<> SessionOrvane::confirmerEmail(QString email, QString code) {
  const CorpsOrvane corps{{QStringLiteral("email"), email.trimmed()}, {QStringLiteral("code"), code.trimmed()}};
  const QString action = QStringLiteral("confirmer_email");
  const quint64 demande = _nouvelleDemande();
  const QJsonObject reponse = co_await _compte(action, corps);
  co_await _poserReponse(reponse, false, demande);
}

QCoro::Task<> SessionOrvane::rafraichir() {
  QPointer<SessionOrvane> garde(this);
  if (!_api || !_api->jeton || _api->jeton->isEmpty()) co_return;
  // Copied, because the client's token may be replaced or cleared during the wait.
  const QString jetonEnvoye = *_api->jeton;
  const quint64 demande = _nouvelleDemande();
  // A reply applies only to the session it was asked for, and only while nothing newer has been
  // answered: a sign-out, another sign-in or a later answer since then wins.
  const auto toujoursLaMeme = [&] { return garde && _api->jeton == jetonEnvoye && !_perimee(demande); };

  // A coroutine cannot await inside a catch handler, so the error is carried out and dealt with
  // below.
  std::optional<ErreurOrvane> echec;
  try {
    const QString action = QStringLiteral("etat");
    const CorpsOrvane sansCorps;
    const QJsonObject reponse = co_await _api->appeler(kCompte, action, sansCorps);
    if (!toujoursLaMeme()) co_return;
    const QJsonValue objet = reponse.value(QLatin1String("etat"));
    std::optional<EtatOrvane> etat = objet.isObject() ? EtatOrvane::depuis(objet.toObject()) : std::nullopt;
    // An unusable state is ignored quietly; the state in place stays.
    if (!etat) co_return;
    _enLigne = true;
    QJsonObject etatBrut = objet.toObject();
    // No token is passed, so the keyring is not written again for an unchanged one.
    std::optional<QString> memeJeton;
    co_await _poser(std::move(memeJeton), std::move(etatBrut), std::move(*etat), demande);
    co_return;
  } catch (const ErreurOrvane& erreur) {
    echec = erreur;
  } catch (...) {
    co_return;
  }
  if (!toujoursLaMeme()) co_return;
  // The code "session" ends the session here too. A network failure only marks it offline and
  // keeps token and state; other errors change nothing.
  if (echec->code == QLatin1String("session")) {
    co_await _effacer(demande);
  } else if (echec->horsLigne()) {
    _enLigne = false;
    emit aChange();
  }
}

QCoro::Task<> SessionOrvane::deconnexion() {
  QPointer<SessionOrvane> garde(this);
  // Whatever was asked before the sign-out and answered after it is out of date.
  const quint64 demande = _nouvelleDemande();
  if (_api) {
    // Telling the service is an attempt only: whatever it throws is swallowed, so signing out also
    // works offline.
    try {
      // Sent while the token is still set, so that the service can close this session.
      const QString action = QStringLiteral("deconnexion");
      const CorpsOrvane sansCorps;
      // Waits under its own limit instead of the client's usual one for calls.
      co_await _api->appeler(kCompte, action, sansCorps, delaiDeconnexion);
    } catch (...) {
    }
    if (!garde) co_return;
  }
  co_await _effacer(demande);
}

void SessionOrvane::_lancerRafraichissement() {
  // Nobody awaits this refresh; start-up and the timer go on at once.
  QCoro::connect(rafraichir(), this, [] {});
}
