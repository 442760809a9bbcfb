// orvane-service: a local stand-in for the maker's web service, on loopback only.
//
//   orvane-service [--port N] [--dossier DIR] [--admin EMAIL]... [--controle] [--script FILE] [--suivre-entree]
//                  [--inactivite-ms MS]
//                  [--offrir VERSION+BUILD [--installateur FILE] [--notes TEXT]]
//
// It serves http://127.0.0.1:N/orvane/api/{compte,contacts,versions,admin}.php with every action the
// application calls, and the published installers under /orvane/telechargements/. The first line on
// standard output is "orvane-service: listening on http://127.0.0.1:N/orvane/api" (N is chosen when
// --port is 0 or absent); confirmation codes follow as "orvane-service: code 123456 for ADDRESS (PURPOSE)".
// Without --dossier everything lives in memory; --admin makes the account of that address an
// administrator when it is created.
//
// Tests start it with --port 0 --controle and drive it through the control endpoint:
//   POST /controle/consigne       one instruction object, or a list, queued for the requests it matches
//   GET  /controle/journal        {"requetes": [...]}: method, path, query, file, action, headers, body
//                                 (or the multipart "parties"), in order
//   GET  /controle/codes          {"codes": {"confirmation a@b.c": "123456", ...}}
//   GET  /controle/donnees        accounts (no password digests), sessions, versions, uploads
//   POST /controle/compte         {"email", "mot_de_passe", "prenom", "nom", "admin", "confirme"...}
//   POST /controle/reinitialiser  forget instructions, the journal and all data
// --script FILE queues a JSON list of instructions at start-up, the same as /controle/consigne.
// --suivre-entree ends the service when its standard input closes, so that a test that dies does not
// leave it behind. A connection gets --inactivite-ms (15 s by default) to begin each request, as much
// again from its first byte to send the whole head, and as much before its body must keep up 64 KiB/s;
// a slower one is closed. At most 60 connections are served at once, and their request bodies (16 MiB
// each at most) hold 64 MiB together at most: a client past either bound gets 503. HTTP itself is the
// system's cpp-httplib.
//
// An instruction: {"fichier": "compte.php", "action": "connexion", "si": {"email": "a@b.c"},
// "fois": 1, ...} matches requests to that file (any action when "action" is absent) whose fields
// (JSON body, form fields or query) equal those of "si"; it serves "fois" of them (0: all), oldest
// instruction first. Its reply:
//   "statut": 502, "corps": "text" ("encodage": "latin1" for Latin-1 bytes) | "corps_json": {...} |
//   "corps_base64": "..."      replace the service's own reply (any status with any body);
//   "entetes": {"Content-Type": "text/html"}   set headers (also on the service's own reply);
//   neither: the service's own reply, delivered as below.
// Delivery: "retard_ms": N waits before the first byte; "faute": "tenir" sends nothing (or "octets" /
// "octets_corps" bytes) and holds the connection open; "faute": "couper" sends "octets" bytes of the
// reply (12 by default, inside the status line) or the head and "octets_corps" bytes of the body, then
// closes; "morcele": true uses chunked transfer coding; "sans_longueur": true ends the body by closing;
// "debit": {"octets": N, "intervalle_ms": M} writes N bytes at a time.
// A download instruction uses "fichier": "telechargement".
//
// --offrir 1.2.0+42 publishes build 42 for "linux" at start-up, so that "versions.php" announces it
// and its installer downloads from the service. Without --installateur the installer is a small shell
// script that changes nothing: it appends its arguments to $ORVANE_INSTALLATEUR_JOURNAL when set.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <unistd.h>

#include <cstdio>

#include "donnees.h"
#include "http.h"
#include "routeur.h"

namespace {

// The installer the offered build comes with by default: it only notes that it ran, and how.
const QByteArray kInstallateurDemo =
    "#!/bin/sh\n"
    "# Installateur de démonstration du service local : il ne change rien.\n"
    "if [ -n \"$ORVANE_INSTALLATEUR_JOURNAL\" ]; then\n"
    "  printf '%s\\n' \"installateur lancé : $*\" >> \"$ORVANE_INSTALLATEUR_JOURNAL\"\n"
    "fi\n";

void annoncer(const QString& ligne) {
  std::fprintf(stdout, "orvane-service: %s\n", ligne.toUtf8().constData());
  std::fflush(stdout);
}

int echouer(const QString& raison) {
  std::fprintf(stderr, "orvane-service: %s\n", raison.toUtf8().constData());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("orvane-service"));

  QCommandLineParser options;
  options.setApplicationDescription(QStringLiteral("A local stand-in for Orvane's web service (loopback only)."));
  options.addHelpOption();
  const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any free one)."),
                                QStringLiteral("N"), QStringLiteral("0"));
  const QCommandLineOption dossier(QStringLiteral("dossier"), QStringLiteral("Keep accounts and versions in DIR."),
                                   QStringLiteral("DIR"));
  const QCommandLineOption admin(QStringLiteral("admin"), QStringLiteral("The account of EMAIL is an administrator."),
                                 QStringLiteral("EMAIL"));
  const QCommandLineOption controle(QStringLiteral("controle"), QStringLiteral("Enable the /controle/ endpoint for tests."));
  const QCommandLineOption script(QStringLiteral("script"), QStringLiteral("Queue the instructions of FILE (a JSON list)."),
                                  QStringLiteral("FILE"));
  const QCommandLineOption suivre(QStringLiteral("suivre-entree"),
                                  QStringLiteral("End when standard input closes (for tests)."));
  const QCommandLineOption inactivite(QStringLiteral("inactivite-ms"),
                                      QStringLiteral("Close a connection idle this long, or this late with its request (default 15000)."),
                                      QStringLiteral("MS"), QString::number(ServeurHttp::kInactiviteMs));
  const QCommandLineOption offrir(QStringLiteral("offrir"),
                                  QStringLiteral("Offer VERSION+BUILD (for example 1.2.0+42) as a newer build."),
                                  QStringLiteral("VERSION+BUILD"));
  const QCommandLineOption installateur(QStringLiteral("installateur"),
                                        QStringLiteral("The installer file of the offered build."), QStringLiteral("FILE"));
  const QCommandLineOption notes(QStringLiteral("notes"), QStringLiteral("Release notes of the offered build."),
                                 QStringLiteral("TEXT"), QStringLiteral("Version de démonstration du service local."));
  options.addOptions({port, dossier, admin, controle, script, suivre, inactivite, offrir, installateur, notes});
  options.process(application);

  bool portValable = false;
  const uint numero = options.value(port).toUInt(&portValable);
  if (!portValable || numero > 65535) return echouer(QStringLiteral("invalid port"));

  bool inactiviteValable = false;
  const int delaiInactivite = options.value(inactivite).toInt(&inactiviteValable);
  if (!inactiviteValable || delaiInactivite <= 0) return echouer(QStringLiteral("invalid idle delay"));

  Donnees donnees({options.value(dossier), options.values(admin), QString(), annoncer});
  Routeur routeur(donnees, options.isSet(controle));
  if (options.isSet(script)) {
    QFile fichier(options.value(script));
    if (!fichier.open(QIODevice::ReadOnly)) return echouer(QStringLiteral("cannot read %1").arg(fichier.fileName()));
    QString erreur;
    const QJsonDocument document = QJsonDocument::fromJson(fichier.readAll());
    const QJsonValue consignes = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    if (!routeur.ajouter(consignes, erreur)) return echouer(erreur);
  }

  if (options.isSet(offrir)) {
    const QString texte = options.value(offrir);
    const qsizetype plus = texte.indexOf(u'+');
    bool buildValable = false;
    const qint64 build = plus > 0 ? texte.mid(plus + 1).toLongLong(&buildValable) : 0;
    if (!buildValable || build <= 0) return echouer(QStringLiteral("--offrir needs VERSION+BUILD, for example 1.2.0+42"));
    QByteArray octets = kInstallateurDemo;
    if (options.isSet(installateur)) {
      QFile fichier(options.value(installateur));
      if (!fichier.open(QIODevice::ReadOnly)) return echouer(QStringLiteral("cannot read %1").arg(fichier.fileName()));
      octets = fichier.readAll();
    }
    const QString refus = donnees.offrir(texte.left(plus), build, octets, options.value(notes));
    if (!refus.isEmpty()) return echouer(refus);
  }

  ServeurHttp serveur([&routeur](const Requete& requete) { return routeur.repondre(requete); }, delaiInactivite);
  if (!serveur.ecouter(static_cast<quint16>(numero))) {
    return echouer(QStringLiteral("cannot listen on 127.0.0.1:%1").arg(numero));
  }
  const QString origine = QStringLiteral("http://127.0.0.1:%1").arg(serveur.port());
  donnees.poserAdresseFichiers(origine);
  annoncer(QStringLiteral("listening on %1/orvane/api").arg(origine));

  QSocketNotifier entree(STDIN_FILENO, QSocketNotifier::Read);
  entree.setEnabled(options.isSet(suivre));
  QObject::connect(&entree, &QSocketNotifier::activated, &application, [&entree] {
    char tampon[256];
    if (::read(STDIN_FILENO, tampon, sizeof tampon) <= 0) {
      entree.setEnabled(false);
      QCoreApplication::quit();
    }
  });
  return application.exec();
}
