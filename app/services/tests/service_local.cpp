/*
 * Starts the local service as a child process, learns its port from its output, and drives it over
 * HTTP for the tests. Construction leaves the port at 0 on failure, so a test checks demarre()
 * before it uses anything else. Scripted replies, the request journal, codes and stored data all
 * pass through one blocking control call. The free functions at the end wait on a condition and
 * build a session's dependencies.
 */
#include "service_local.h"

#include <app/services/api_orvane.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QTcpServer>
#include <QTimer>

ServiceLocal::ServiceLocal(const QStringList& options) {
  const QString programme = qEnvironmentVariable("ORVANE_SERVICE_PROGRAM");
  if (programme.isEmpty()) return;
  _processus.setProgram(programme);
  // Port 0 lets the system pick a free port, so the real number has to be read from the
  // announcement below.
  _processus.setArguments(
      QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--controle"),
                  QStringLiteral("--suivre-entree")} +
      options);
  // Error output goes to the test's own, so the text read below is the service's standard output
  // alone.
  _processus.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  _processus.start();
  if (!_processus.waitForStarted(10000)) return;
  const QDeadlineTimer limite(10000);
  QByteArray lu;
  const QByteArray marque = "listening on http://127.0.0.1:";
  // Lines about what it published at start-up may come first.
  const auto annonce = [&lu, &marque] { return lu.indexOf(marque) >= 0 && lu.indexOf('\n', lu.indexOf(marque)) >= 0; };
  // The announcement must be there with its line end, since a read may stop in the middle of the
  // port: "...:43" now and "127/" later would otherwise give port 43.
  while (!limite.hasExpired() && !annonce()) {
    if (!_processus.waitForReadyRead(static_cast<int>(limite.remainingTime()))) break;
    lu += _processus.readAll();
  }
  const auto debut = lu.indexOf(marque);
  if (debut < 0) return;
  // Takes what stands between the mark and the next slash: "43127/..." gives 43127. Text that is
  // not a number gives 0, which reads as not started.
  _port = static_cast<quint16>(lu.mid(debut + marque.size()).split('/').value(0).toUInt());
}

ServiceLocal::~ServiceLocal() {
  // At a test's end the application's client lets go of its connections first: killed under them,
  // the service left Qt's HTTP thread handling their end while the test's process was already
  // exiting, and the thread was stopped half way through, its objects left behind.
  if (_processus.state() != QProcess::NotRunning) ApiOrvane::fermerConnexions();
  arreter();
}

// Does nothing once the process has ended, so a test may call it and leave the destructor to call
// it again.
void ServiceLocal::arreter() {
  if (_processus.state() == QProcess::NotRunning) return;
  _processus.kill();
  _processus.waitForFinished(10000);
}

QUrl ServiceLocal::adresse() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/orvane/api").arg(_port)); }

// Binds a port the system picks and closes it at once, which gives a number that was free a moment
// ago.
QUrl ServiceLocal::adresseFermee() {
  QTcpServer serveur;
  serveur.listen(QHostAddress::LocalHost, 0);
  const quint16 port = serveur.serverPort();
  serveur.close();
  return QUrl(QStringLiteral("http://127.0.0.1:%1/orvane/api").arg(port));
}

// Blocks in a nested event loop until the reply or ten seconds. A time-out, an empty body or a
// body that is not a JSON object gives an empty object, so the readers built on this return empty
// values or 0 rather than fail.
QJsonObject ServiceLocal::_controle(const QByteArray& methode, const QString& quoi, const QByteArray& corps) {
  // A client of its own, so that the application's shared client sees only the application's requests.
  QNetworkAccessManager client;
  QNetworkRequest requete(QUrl(QStringLiteral("http://127.0.0.1:%1/controle/%2").arg(_port).arg(quoi)));
  requete.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  QNetworkReply* reponse = client.sendCustomRequest(requete, methode, corps);
  QEventLoop boucle;
  QObject::connect(reponse, &QNetworkReply::finished, &boucle, &QEventLoop::quit);
  QTimer::singleShot(10000, &boucle, &QEventLoop::quit);
  // Skipped when the reply is already finished, because its signal would not come again and the
  // loop would wait for the timer.
  if (!reponse->isFinished()) boucle.exec();
  const QJsonObject objet = QJsonDocument::fromJson(reponse->readAll()).object();
  reponse->deleteLater();
  return objet;
}

// An array queues several instructions in one call; a value that is neither array nor object is
// sent as an empty object.
void ServiceLocal::consigne(const QJsonValue& consignes) {
  const QJsonDocument document = consignes.isArray() ? QJsonDocument(consignes.toArray()) : QJsonDocument(consignes.toObject());
  _controle("POST", QStringLiteral("consigne"), document.toJson(QJsonDocument::Compact));
}

void ServiceLocal::reinitialiser() { _controle("POST", QStringLiteral("reinitialiser"), "{}"); }

QJsonArray ServiceLocal::journal() { return _controle("GET", QStringLiteral("journal")).value(QStringLiteral("requetes")).toArray(); }

QJsonObject ServiceLocal::derniere(const QString& action) {
  QJsonObject trouvee;
  for (const QJsonValue& entree : journal()) {
    // No early exit: a later entry replaces an earlier one, so the last match in the journal is
    // returned.
    if (entree.toObject().value(QStringLiteral("action")).toString() == action) trouvee = entree.toObject();
  }
  return trouvee;
}

QString ServiceLocal::dernierCorps(const QString& action) { return derniere(action).value(QStringLiteral("corps")).toString(); }

int ServiceLocal::nombre(const QString& action) {
  int n = 0;
  for (const QJsonValue& entree : journal()) {
    if (entree.toObject().value(QStringLiteral("action")).toString() == action) ++n;
  }
  return n;
}

QString ServiceLocal::code(const QString& objet, const QString& email) {
  return _controle("GET", QStringLiteral("codes"))
      .value(QStringLiteral("codes"))
      .toObject()
      .value(objet + u' ' + email.toLower())
      .toString();
}

QJsonObject ServiceLocal::donnees() { return _controle("GET", QStringLiteral("donnees")); }

void ServiceLocal::creerCompte(const QJsonObject& champs) {
  _controle("POST", QStringLiteral("compte"), QJsonDocument(champs).toJson(QJsonDocument::Compact));
}

// Tests the condition before anything else, so one that already holds returns without running
// events. Between checks it processes events, which lets replies and suspended tasks go on.
bool attendre(const std::function<bool()>& fait) {
  const QDeadlineTimer limite(10000);
  while (!fait()) {
    if (limite.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

SessionOrvane::Dependances dependancesDeTest(const QUrl& adresse, const QString& prefs, const QString& nomPoste,
                                             ApiOrvane::Delais delais) {
  SessionOrvane::Dependances d;
  d.preferences = [prefs] { return std::make_unique<QSettings>(prefs, QSettings::IniFormat); };
  // A new, empty content for each call: two sessions built this way share no token, even with the
  // same preferences file.
  d.coffre = std::make_unique<CoffreMemoire>(std::make_shared<CoffreMemoire::Contenu>());
  d.adresse = adresse;
  d.machine = [nomPoste](QSettings&) {
    MachineOrvane machine;
    machine.identifiant = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
    machine.nomPoste = nomPoste;
    return machine;
  };
  d.delais = delais;
  return d;
}
