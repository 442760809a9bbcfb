/*
 * Sends requests to the Orvane HTTP service and returns the JSON object of each accepted answer;
 * failures come as exceptions, mainly ErreurOrvane with a message for the user and a code. Calls,
 * reads and chunk uploads each build a request, then hand the reply to _attendre, which waits
 * under a time limit, sorts transport failures from HTTP answers and decodes the body. _lire then
 * judges the JSON by its "ok" field. All instances share one network client, and the service
 * address is checked by adresseAcceptable before adresseService returns it.
 */
#include "api_orvane.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>
#include <QVariant>
#include <cmath>
#include <coroutine>
#include <memory>
#include <stdexcept>
#include <utility>

#include "app/reglages_services.h"


namespace {

const QString kChemin = QStringLiteral("/orvane/api");

// The waiting coroutine resumes inside the reply's own finished signal, where deleting the reply
// directly would destroy the sender in mid-emission.
struct SupprimerPlusTard {
  void operator()(QNetworkReply* reponse) const { reponse->deleteLater(); }
};

// Waits until the reply finishes, or until it goes unfinished with the client that owns it (the
// application quitting): either way the task that waits goes on, and its frame is freed.
class FinDeReponse {
 public:
  explicit FinDeReponse(QNetworkReply* reponse) : _reponse(reponse) {}
  // A finished reply does not emit finished again, so suspending on it would wait for nothing.
  bool await_ready() const noexcept { return _reponse == nullptr || _reponse->isFinished(); }
  void await_suspend(std::coroutine_handle<> suite) {
    // Both connections share this one handle. The first signal to arrive takes it and leaves null,
    // so a second cannot resume a coroutine that has moved on or been freed.
    auto enAttente = std::make_shared<std::coroutine_handle<>>(suite);
    const auto reprendre = [enAttente] {
      if (auto suite = std::exchange(*enAttente, nullptr)) suite.resume();
    };
    _fini = QObject::connect(_reponse, &QNetworkReply::finished, _reponse, reprendre);
    _detruite = QObject::connect(_reponse, &QObject::destroyed, reprendre);
  }
  // False when the reply went without finishing.
  bool await_resume() {
    QObject::disconnect(_fini);
    QObject::disconnect(_detruite);
    // Qt clears a QPointer before it emits destroyed, so a reply that was destroyed reads as null
    // here.
    return _reponse != nullptr;
  }

 private:
  QPointer<QNetworkReply> _reponse;
  QMetaObject::Connection _fini;
  QMetaObject::Connection _detruite;
};

// Failures of the transport itself; the others carry an HTTP status whose body is judged.
bool estTransport(QNetworkReply::NetworkError erreur) {
  // Both values lie inside the first range below, yet they come from a redirect the server did
  // answer, with an HTTP status to judge.
  if (erreur == QNetworkReply::TooManyRedirectsError || erreur == QNetworkReply::InsecureRedirectError) {
    return false;
  }
  return (erreur >= QNetworkReply::ConnectionRefusedError && erreur <= QNetworkReply::UnknownNetworkError) ||
         (erreur >= QNetworkReply::ProxyConnectionRefusedError && erreur <= QNetworkReply::UnknownProxyError) ||
         erreur == QNetworkReply::ProtocolFailure;
}

// The compact JSON text of one value, through a one-element list (Qt writes UTF-8 unescaped).
QByteArray jsonValeur(const QJsonValue& valeur) {
  // The root of a QJsonDocument can only be an object or an array. The value 12 is written as
  // [12], and dropping the first and last byte leaves 12.
  const QByteArray liste = QJsonDocument(QJsonArray{valeur}).toJson(QJsonDocument::Compact);
  return liste.mid(1, liste.size() - 2);
}

}  // namespace

bool ApiOrvane::hoteBouclage(const QString& hote) {
  if (hote.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress adresse(hote);
  return !adresse.isNull() && adresse.isLoopback();
}

QString texteJson(const QJsonValue& valeur) {
  switch (valeur.type()) {
    case QJsonValue::String:
      return valeur.toString();
    case QJsonValue::Bool:
      return valeur.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
      const QVariant nombre = valeur.toVariant();
      // An integer held in 64 bits is printed as it is; going through double would round large
      // ones, beyond 2^53.
      if (nombre.typeId() == QMetaType::LongLong) return QString::number(nombre.toLongLong());
      // Whole numbers read as integers (a phone number must not turn into 2.4e+11).
      const double d = valeur.toDouble();
      // Below 2^53 the cast to an integer is exact: 2.4e+11 prints as 240000000000. 2.5 differs
      // from its truncated value and goes on to the shortest form that reads back the same.
      if (std::abs(d) < 9007199254740992.0 && d == std::trunc(d)) return QString::number(static_cast<qint64>(d));
      return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Object:
      return QString::fromUtf8(QJsonDocument(valeur.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
      return QString::fromUtf8(QJsonDocument(valeur.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
      break;
  }
  return {};
}

ApiOrvane::ApiOrvane(QString identifiantMachine, std::optional<QString> jeton, QUrl adresse)
    : identifiantMachine(std::move(identifiantMachine)), jeton(std::move(jeton)), _adresse(std::move(adresse)) {}

QNetworkAccessManager& ApiOrvane::_client() {
  // One client for the whole run, so connections are reused; the application owns it.
  static QNetworkAccessManager* client = [] {
    // The application object must exist before the first call, since it becomes the owner.
    auto* nouveau = new QNetworkAccessManager(QCoreApplication::instance());
    // The token and the machine header never follow a redirect to another host.
    nouveau->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    return nouveau;
  }();
  return *client;
}

void ApiOrvane::fermerConnexions() { _client().clearConnectionCache(); }

QList<QPair<QByteArray, QByteArray>> ApiOrvane::_entetes(bool corpsJson) const {
  using Entete = QPair<QByteArray, QByteArray>;
  QList<Entete> entetes;
  if (corpsJson) entetes.append(Entete("Content-Type", "application/json; charset=utf-8"));
  entetes.append(Entete("Accept", "application/json"));
  entetes.append(Entete("User-Agent", kAgent));
  entetes.append(Entete("X-Orvane-Machine", identifiantMachine.toUtf8()));
  if (jeton && !jeton->isEmpty()) entetes.append(Entete("Authorization", "Bearer " + jeton->toUtf8()));
  return entetes;
}

QUrl ApiOrvane::_url(const QString& chemin) const {
  // Joined as text because chemin may carry its own query; set as a path, its question mark would
  // be percent-encoded.
  return QUrl(_adresse.toString() + u'/' + chemin);
}

// Written by hand to keep the pairs in the order given, where a QJsonObject would sort its keys: b
// = 1 then a = 2 gives {"b":1,"a":2}.
QByteArray ApiOrvane::encoder(const CorpsOrvane& corps) {
  QByteArray texte = "{";
  for (qsizetype i = 0; i < corps.size(); ++i) {
    if (i > 0) texte += ',';
    texte += jsonValeur(corps[i].first);
    texte += ':';
    texte += jsonValeur(corps[i].second);
  }
  texte += '}';
  return texte;
}

// The arguments are taken by value so that the coroutine's frame holds them, whatever becomes of
// the caller's own.
QCoro::Task<QJsonObject> ApiOrvane::appeler(QString fichier, QString action, CorpsOrvane corps,
                                             std::optional<Duree> delai) {
  QNetworkRequest requete(_url(fichier + QStringLiteral("?action=") + action));
  for (const auto& [nom, valeur] : _entetes(true)) requete.setRawHeader(nom, valeur);
  QNetworkReply* reponse = _client().post(requete, encoder(corps));
  co_return co_await _attendre(reponse, Operation::appel, delai.value_or(delais.appel));
}

QCoro::Task<QJsonObject> ApiOrvane::lire(QString chemin) {
  QNetworkRequest requete(_url(chemin));
  for (const auto& [nom, valeur] : _entetes(false)) requete.setRawHeader(nom, valeur);
  QNetworkReply* reponse = _client().get(requete);
  co_return co_await _attendre(reponse, Operation::lecture, delais.lecture);
}

QCoro::Task<QJsonObject> ApiOrvane::envoyerMorceau(ChampsOrvane champs, QByteArray octets) {
  QNetworkRequest requete(_url(QStringLiteral("admin.php?action=version_morceau")));
  for (const auto& [nom, valeur] : _entetes(false)) requete.setRawHeader(nom, valeur);

  auto formulaire = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
  for (const auto& [nom, valeur] : champs) {
    QHttpPart partie;
    partie.setHeader(QNetworkRequest::ContentDispositionHeader,
                     QStringLiteral("form-data; name=\"%1\"").arg(nom));
    partie.setBody(valeur.toUtf8());
    formulaire->append(partie);
  }
  QHttpPart fichier;
  fichier.setHeader(QNetworkRequest::ContentDispositionHeader,
                    QStringLiteral("form-data; name=\"morceau\"; filename=\"morceau.bin\""));
  fichier.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
  fichier.setBody(octets);
  formulaire->append(fichier);

  QNetworkReply* reponse = _client().post(requete, formulaire.get());
  // The form must live as long as the reply that sends it. The unique_ptr guards it up to the
  // post, then the reply becomes its parent and deletes it.
  formulaire.release()->setParent(reponse);
  co_return co_await _attendre(reponse, Operation::envoi, delais.envoi);
}

QCoro::Task<QJsonObject> ApiOrvane::_attendre(QNetworkReply* brute, Operation operation, Duree delai) {
  // Takes ownership at once, so that each throw below also schedules the reply's deletion.
  std::unique_ptr<QNetworkReply, SupprimerPlusTard> reponse(brute);
  bool expire = false;
  QTimer minuteur;
  minuteur.setSingleShot(true);
  // The captured references point into this coroutine's frame, where the timer lives too, so they
  // last as long as it can fire.
  QObject::connect(&minuteur, &QTimer::timeout, reponse.get(), [&expire, &reponse] {
    expire = true;
    // Queued, so that the coroutine (and this timer) do not end inside the timer's own event.
    QMetaObject::invokeMethod(reponse.get(), &QNetworkReply::abort, Qt::QueuedConnection);
  });
  if (operation == Operation::envoi) {
    // The limit runs to the reply's head; after it, the same limit bounds each silence of the body
    // so that a service that stalls mid-reply cannot hold the upload for ever.
    const auto relancer = [&minuteur, delai] { minuteur.start(delai); };
    QObject::connect(reponse.get(), &QNetworkReply::metaDataChanged, &minuteur, relancer);
    QObject::connect(reponse.get(), &QNetworkReply::readyRead, &minuteur, relancer);
  }
  minuteur.start(delai);
  // Named: g++ 12 destroys a temporary awaiter twice.
  FinDeReponse fin(reponse.get());
  const bool finie = co_await fin;
  minuteur.stop();

  const QString reseau = QStringLiteral("reseau");
  if (!finie) {
    (void)reponse.release();  // already destroyed by its client
    throw ErreurOrvane(QStringLiteral("Pas de connexion Internet."), reseau);
  }
  // Tested before the error code: the abort leaves OperationCanceledError, which estTransport
  // would take for a lost connection.
  if (expire) {
    switch (operation) {
      case Operation::appel:
        throw ErreurOrvane(QStringLiteral("Le serveur ne répond pas. Vérifiez votre connexion Internet."), reseau);
      case Operation::lecture:
        throw ErreurOrvane(QStringLiteral("Le serveur ne répond pas."), reseau);
      case Operation::envoi:
        throw ErreurOrvane(QStringLiteral("Envoi interrompu : délai dépassé."), reseau);
    }
  }
  const QNetworkReply::NetworkError erreur = reponse->error();
  // This code also lies in the transport range, so it is picked out first to get its own message
  // and the code "tls".
  if (erreur == QNetworkReply::SslHandshakeFailedError) {
    throw ErreurOrvane(QStringLiteral("La connexion sécurisée avec le serveur Orvane a échoué."),
                       QStringLiteral("tls"));
  }
  const auto connexionPerdue = [operation, &reseau] {
    return ErreurOrvane(operation == Operation::envoi ? QStringLiteral("Envoi interrompu : connexion perdue.")
                                                      : QStringLiteral("Pas de connexion Internet."),
                        reseau);
  };
  if (estTransport(erreur)) throw connexionPerdue();
  const QVariant statut = reponse->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // An error outside the transport ranges can still come without an HTTP answer, such as an
  // unknown URL scheme; there is then no status to judge.
  if (!statut.isValid()) throw std::runtime_error(reponse->errorString().toStdString());

  // Replies with an HTTP error such as 404 come this far too, because their body may hold the
  // service's own message.
  const QByteArray octets = reponse->readAll();
  // A body shorter than its announced length was cut on the way. Qt ends a 401 reply with its own
  // authentication error, and then, depending on when the cut is read, without the transport's.
  const QVariant annonce = reponse->header(QNetworkRequest::ContentLengthHeader);
  // Qt decompresses an encoded body, whose size then no longer compares with the announced one, so
  // the check is left out for it. Otherwise 320 bytes read of 500 announced count as a lost
  // connection.
  if (annonce.isValid() && reponse->rawHeader("Content-Encoding").isEmpty() && octets.size() < annonce.toLongLong()) {
    throw connexionPerdue();
  }
  const QString texte = operation == Operation::envoi ? QString::fromUtf8(octets)
                                                      : texteReponse(octets, reponse->rawHeader("Content-Type"));
  co_return _lire(statut.toInt(), texte);
}

// A readable charset parameter decides first; without one, JSON is taken as UTF-8 and the rest as
// Latin-1.
QString ApiOrvane::texteReponse(const QByteArray& octets, const QByteArray& typeContenu) {
  const QList<QByteArray> morceaux = typeContenu.split(';');
  // Part 0 is the media type, so parameters start at 1. In text/html; charset="utf-8", the quotes
  // are stripped and utf-8 names the decoder.
  for (qsizetype i = 1; i < morceaux.size(); ++i) {
    const QByteArray parametre = morceaux[i].trimmed();
    const auto egal = parametre.indexOf('=');
    if (egal <= 0 || parametre.left(egal).trimmed().toLower() != "charset") continue;
    QByteArray nom = parametre.mid(egal + 1).trimmed();
    if (nom.size() >= 2 && nom.startsWith('"') && nom.endsWith('"')) nom = nom.mid(1, nom.size() - 2);
    QStringDecoder decodeur(nom.constData());
    if (decodeur.isValid()) return decodeur.decode(octets);
    break;  // a charset this build cannot read counts as none
  }
  if (morceaux.value(0).trimmed().toLower() == "application/json") return QString::fromUtf8(octets);
  return QString::fromLatin1(octets);
}

QJsonObject ApiOrvane::_lire(int statut, const QString& texte) {
  QJsonParseError analyse{};
  const QJsonDocument document = QJsonDocument::fromJson(texte.toUtf8(), &analyse);
  // The status matters only when the body is not a JSON object; an object is judged by its "ok"
  // field, even under a status of 500.
  if (analyse.error != QJsonParseError::NoError || !document.isObject()) {
    if (statut >= 500) {
      throw ErreurOrvane(QStringLiteral("Le serveur Orvane rencontre une difficulté. Réessayez dans un instant."),
                         QStringLiteral("serveur"));
    }
    throw ErreurOrvane(QStringLiteral("Réponse inattendue du serveur (%1).").arg(statut), QStringLiteral("serveur"));
  }
  const QJsonObject objet = document.object();
  const QJsonValue ok = objet.value(QLatin1String("ok"));
  // Only the boolean true is a success: 1 or "true" is treated as a refusal.
  if (ok.isBool() && ok.toBool()) return objet;

  const QJsonValue message = objet.value(QLatin1String("message"));
  const QJsonValue code = objet.value(QLatin1String("erreur"));
  // A missing key reads as undefined, so absent and null both get the default text. Other types go
  // through texteJson: a numeric code 12 becomes "12".
  const bool sansMessage = message.isUndefined() || message.isNull();
  const bool sansCode = code.isUndefined() || code.isNull();
  throw ErreurOrvane(sansMessage ? QStringLiteral("Opération refusée.") : texteJson(message),
                     sansCode ? QStringLiteral("inconnue") : texteJson(code));
}

std::optional<QUrl> ApiOrvane::adresseAcceptable(const QString& texte) {
  const QUrl url(texte.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()) {
    return std::nullopt;
  }
  const QString schema = url.scheme().toLower();
  // Plain http would carry the token unencrypted, so it is accepted only for a host on this
  // machine.
  if (schema != QLatin1String("https") && !(schema == QLatin1String("http") && hoteBouclage(url.host()))) {
    return std::nullopt;
  }
  QString chemin = url.path();
  while (chemin.endsWith(u'/')) chemin.chop(1);
  // Trailing slashes are gone by now: an empty path, "/" and "/orvane/api/" all pass, and other
  // paths are refused.
  if (!chemin.isEmpty() && chemin != kChemin) return std::nullopt;
  // Starting from the parsed address keeps its port; the scheme and path are then set to their
  // standard form.
  QUrl base = url;
  base.setScheme(schema);
  base.setPath(kChemin);
  return base;
}

QUrl ApiOrvane::adresseService() {
  const QString variable = qEnvironmentVariable("ORVANE_SERVICE_URL");
  if (!variable.isEmpty()) {
    // A refused override is not fatal: it is logged, and the built-in address below is used.
    if (auto adresse = adresseAcceptable(variable)) return *adresse;
    qWarning("api: ORVANE_SERVICE_URL ignored: it must be an https address, or an http one on a loopback host");
  }
  // The built-in address passes the same check, and an empty URL is returned if it fails.
  return adresseAcceptable(QStringLiteral(ORVANE_SERVICE_BASE)).value_or(QUrl());
}
