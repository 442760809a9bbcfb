/*
 * Looks for a newer build on the server, announces it, and on request downloads the installer,
 * checks its size and SHA-256, starts it detached and asks the application to close. Timers lead
 * to verifierAuto and the user to verifierManuel; both store what they find in _distante, which
 * telechargerEtInstaller needs before it does anything. The shared _phase acts as the lock between
 * these coroutines: a busy phase turns a new check or download away. Phase, message and progress
 * change together in _poser, which signals the listeners. Session, clock, settings, dialogs and
 * process launch are reached through _dependances, so each can be replaced.
 */
#include "mise_a_jour_orvane.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTimer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>
#include <QVariant>
#include <algorithm>
#include <stdexcept>

#include <app/services/api_orvane.h>
#include <app/services/infos_orvane.h>
#include "mise_a_jour_screen.h"
#include <app/navigation/navigateur.h>
#include <app/services/session_orvane.h>
#include <app/travaux/travaux_en_cours.h>

namespace {

// A cancelled download, raised inside the download when the cancel flag is set.
struct Annulation {};

// A whole decimal number, optionally signed, else 0.
qint64 entierDecimal(const QString& texte) {
  bool ok = false;
  // The conversion fails on blank text, on trailing letters as in "12a" and on values beyond 64
  // bits, and each of these gives 0. A size of 0 is later read as unknown.
  const qint64 valeur = texte.trimmed().toLongLong(&ok, 10);
  return ok ? valeur : 0;
}

// The service's own error carries its text in message. Other exceptions are decoded as UTF-8,
// which matches the toStdString calls that build them in this code.
QString description(const std::exception& erreur) {
  if (const auto* service = dynamic_cast<const ErreurOrvane*>(&erreur)) return service->message;
  return QString::fromUtf8(erreur.what());
}

// Empties the folder (each entry on its own, failures ignored), or makes it with its parents.
void preparerDossier(const QString& chemin) {
  QDir dossier(chemin);
  if (!dossier.exists()) {
    if (!QDir().mkpath(chemin)) throw std::runtime_error(("FileSystemException: dossier impossible à créer : " +
                                                          chemin.toStdString()));
    return;
  }
  // NoDotAndDotDot is essential: without it the parent folder would be listed and removed
  // recursively. Hidden and system entries are included so that nothing from an earlier download
  // stays behind.
  const auto entrees = dossier.entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System);
  for (const QFileInfo& entree : entrees) {
    // A link goes as a link: what it points to is not ours.
    if (entree.isDir() && !entree.isSymLink()) {
      QDir(entree.absoluteFilePath()).removeRecursively();
    } else {
      QFile::remove(entree.absoluteFilePath());
    }
  }
}

// Starts the program so that it outlives this one. A process started attached would be killed when
// the local QProcess is destroyed. The reason is written to erreur only on failure.
bool lancerDetache(const QString& programme, const QStringList& arguments, QString& erreur) {
  QProcess processus;
  processus.setProgram(programme);
  processus.setArguments(arguments);
  processus.setWorkingDirectory(QFileInfo(programme).absolutePath());
  if (processus.startDetached()) return true;
  erreur = processus.errorString();
  return false;
}

// The work is queued on the event loop, so the caller returns before any window closes. A window
// may still refuse by ignoring its close event.
void fermerFenetres() {
  // The windows close as when the user closes them, so that what writes finishes first.
  QMetaObject::invokeMethod(QCoreApplication::instance(), [] {
    for (QWidget* fenetre : QApplication::topLevelWidgets()) {
      if (fenetre->isVisible()) fenetre->close();
    }
  }, Qt::QueuedConnection);
}

// One flag for the whole process: verifierMiseAJour starts the timers on its first call and later
// calls do nothing.
bool verifAutoDemarree = false;

}  // namespace

// These phases exclude a new check or download. From disponible, aJour or erreur another one may
// begin.
bool phaseOccupee(PhaseMaj phase) {
  return phase == PhaseMaj::verification || phase == PhaseMaj::telechargement || phase == PhaseMaj::controle ||
         phase == PhaseMaj::installation;
}

// Numbers go through text and entierDecimal, so an unreadable build or size becomes 0 instead of
// an error.
VersionDistante VersionDistante::depuis(const QJsonObject& objet) {
  VersionDistante version;
  version.version = texteJson(objet.value(QLatin1String("version")));
  version.build = entierDecimal(texteJson(objet.value(QLatin1String("build"))));
  version.url = texteJson(objet.value(QLatin1String("url")));
  version.taille = entierDecimal(texteJson(objet.value(QLatin1String("taille"))));
  // Lowercased here because empreinteValable accepts only a to f in lower case, and the computed
  // digest is compared as lower-case text.
  version.sha256 = texteJson(objet.value(QLatin1String("sha256"))).toLower();
  version.notes = texteJson(objet.value(QLatin1String("notes"))).trimmed();
  return version;
}

MiseAJourOrvane::MiseAJourOrvane(QObject* parent) : MiseAJourOrvane(Dependances{}, parent) {}

// Fills in only the hooks the caller left empty. The defaults look up the session when they are
// called, not now, so this object can be built before the session is open.
MiseAJourOrvane::MiseAJourOrvane(Dependances dependances, QObject* parent)
    : QObject(parent), _dependances(std::move(dependances)) {
  auto& d = _dependances;
  if (!d.lire) {
    d.lire = [](QString chemin) -> QCoro::Task<QJsonObject> {
      ApiOrvane* api = SessionOrvane::instance().api();
      // Thrown inside the coroutine, so it reaches the check that called it: verifierAuto swallows
      // it and verifierManuel shows it.
      if (api == nullptr) throw std::logic_error("la session n'est pas encore ouverte");
      co_return co_await api->lire(std::move(chemin));
    };
  }
  if (!d.plateforme) d.plateforme = [] { return SessionOrvane::instance().machine().plateforme; };
  if (!d.preferences) d.preferences = [] { return std::make_unique<QSettings>(); };
  if (!d.maintenant) d.maintenant = [] { return QDateTime::currentMSecsSinceEpoch(); };
  if (!d.dossier) {
    d.dossier = [] { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/maj"); };
  }
  if (!d.travailEnCours) d.travailEnCours = &TravauxEnCours::enCours;
  if (!d.buildLocal) d.buildLocal = [] { return static_cast<int>(entierDecimal(InfosOrvane::build)); };
  if (!d.contexte) d.contexte = []() -> QWidget* { return cleNavigateur.navigateur(); };
  if (!d.annoncer) d.annoncer = &annoncerMiseAJour;
  if (!d.ouvrirEcran) {
    d.ouvrirEcran = [](QWidget* contexte) -> QCoro::Task<> { co_await ouvrirMiseAJour(contexte, true); };
  }
  if (!d.lanceur) d.lanceur = &lancerDetache;
  if (!d.sortie) d.sortie = &fermerFenetres;

  // The first timer fires once for the early check and the second keeps repeating; both lead to
  // the same method, whose own time limit decides whether the server is asked.
  _premier.setSingleShot(true);
  connect(&_premier, &QTimer::timeout, this, [this] { QCoro::connect(verifierAuto(), this, [] {}); });
  connect(&_periodique, &QTimer::timeout, this, [this] { QCoro::connect(verifierAuto(), this, [] {}); });
}

MiseAJourOrvane::~MiseAJourOrvane() = default;

MiseAJourOrvane& MiseAJourOrvane::instance() {
  // Owned by the application object, so it goes before Qt does.
  static QPointer<MiseAJourOrvane> unique;
  // The QPointer turns null when the application object deletes the instance, so the test never
  // sees a dangling pointer.
  if (!unique) unique = new MiseAJourOrvane(QCoreApplication::instance());
  return *unique;
}

void verifierMiseAJour() {
  if (verifAutoDemarree) return;
  verifAutoDemarree = true;
  MiseAJourOrvane::instance().demarrer();
}

QString MiseAJourOrvane::cheminInstallateur() const {
  return QDir(_dependances.dossier()).filePath(nomInstallateur(_dependances.plateforme()));
}

QString MiseAJourOrvane::nomInstallateur(const QString& plateforme) {
  return plateforme == QLatin1String("windows") ? QStringLiteral("Orvane-Setup.exe") : QStringLiteral("Orvane-Setup");
}

QStringList MiseAJourOrvane::argumentsInstallateur(const QString& plateforme) {
  return plateforme == QLatin1String("windows") ? kArgumentsWindows : QStringList();
}

std::unique_ptr<QSettings> MiseAJourOrvane::_preferences() const { return _dependances.preferences(); }

qint64 MiseAJourOrvane::_maintenant() const { return _dependances.maintenant(); }

int MiseAJourOrvane::_buildLocal() const { return _dependances.buildLocal(); }

// Replaces phase, message and progress together, so nothing of the previous phase lingers, then
// signals. Directly connected listeners run before this returns and may call annuler from there.
void MiseAJourOrvane::_poser(PhaseMaj phase, QString message, std::optional<double> progression) {
  _phase = phase;
  _message = std::move(message);
  _progression = progression;
  emit aChange();
}

void MiseAJourOrvane::demarrer() {
  _premier.start(intervalleInitial);
  _periodique.start(intervalle);
}

// Divides by 1,048,576 and keeps one decimal: 1,572,864 bytes give "1.5 Mo".
QString MiseAJourOrvane::_mo(qint64 octets) {
  return QString::number(static_cast<double>(octets) / 1048576.0, 'f', 1) + QStringLiteral(" Mo");
}

// Accepts https for any host, and plain http only where ApiOrvane::hoteBouclage accepts the host.
// Malformed addresses, those without a host and those carrying a user name or password are
// refused.
bool MiseAJourOrvane::adresseTelechargementSure(const QString& url) {
  const QUrl adresse(url, QUrl::StrictMode);
  if (!adresse.isValid() || adresse.host().isEmpty() || !adresse.userInfo().isEmpty()) return false;
  const QString schema = adresse.scheme().toLower();
  return schema == QLatin1String("https") ||
         (schema == QLatin1String("http") && ApiOrvane::hoteBouclage(adresse.host()));
}

bool MiseAJourOrvane::empreinteValable(const QString& sha256) {
  // A SHA-256 digest is 32 bytes, hence 64 hexadecimal characters. An empty or shortened value
  // fails here, before anything is downloaded.
  if (sha256.size() != 64) return false;
  return std::all_of(sha256.begin(), sha256.end(),
                     [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

// Gives an empty optional when there is nothing to install. Network and service errors are not
// caught here; each caller decides whether to show them.
QCoro::Task<std::optional<VersionDistante>> MiseAJourOrvane::_interroger() {
  const QString chemin = QStringLiteral("versions.php?plateforme=") +
                         QString::fromLatin1(QUrl::toPercentEncoding(_dependances.plateforme())) +
                         QStringLiteral("&depuis=") + QString::number(_buildLocal());
  const QJsonObject reponse = co_await _dependances.lire(chemin);
  const QJsonValue aJour = reponse.value(QLatin1String("a_jour"));
  if (aJour.isBool() && aJour.toBool()) co_return std::nullopt;
  VersionDistante version = VersionDistante::depuis(reponse);
  // The build number decides, not the version text: with local build 41, an answer of 41 gives
  // nothing and 42 is offered. An offer without an address is dropped too.
  if (version.build <= _buildLocal() || version.url.isEmpty()) co_return std::nullopt;
  co_return version;
}

QCoro::Task<> MiseAJourOrvane::verifierAuto() {
  QPointer garde(this);
  try {
    if (phaseOccupee(_phase)) co_return;
    // A setting never written reads as 0, so the first check passes the time limit.
    const qint64 derniere = _preferences()->value(kCleDerniereVerif).toLongLong();
    if (_maintenant() - derniere < kSixHeures) co_return;
    std::optional<VersionDistante> trouvee = co_await _interroger();
    if (!garde) co_return;
    // Written only once an answer came. A failed request throws before this line and leaves the
    // old time, so it does not use up the interval.
    _preferences()->setValue(kCleDerniereVerif, _maintenant());
    // Finding nothing leaves _distante and the phase as they were, unlike the manual check, which
    // reports being up to date.
    if (!trouvee) co_return;
    // A check on demand or a download started meanwhile keeps its own phase.
    if (phaseOccupee(_phase)) co_return;
    _distante = trouvee;
    _poser(PhaseMaj::disponible);

    // The postponement is stored as build@milliseconds, for example "42@5000000". It silences the
    // announcement for build 42 only; build 43 is announced at once. A missing setting splits into
    // one piece and fails the size test. Even when silenced, the version has already been
    // published as available above.
    const QStringList report = _preferences()->value(kCleReport).toString().split(u'@');
    if (report.size() == 2 && report[0] == QString::number(trouvee->build) &&
        _maintenant() - entierDecimal(report[1]) < kVingtQuatreHeures) {
      co_return;
    }
    QPointer<QWidget> contexte = _dependances.contexte();
    if (!contexte) co_return;
    co_await _annoncer(contexte, *trouvee);
  } catch (...) {
    // The automatic check never shows a failure; the next tick tries again.
  }
}

// The version is taken by value, so it stays valid however long the announcement remains open.
QCoro::Task<> MiseAJourOrvane::_annoncer(QWidget* brut, VersionDistante version) {
  QPointer garde(this);
  QPointer<QWidget> contexte(brut);
  const std::optional<bool> choix = co_await _dependances.annoncer(contexte, version);
  if (!garde) co_return;
  if (choix == true) {
    // The window may have closed during the announcement, in which case nothing is opened and no
    // postponement is recorded.
    if (contexte) co_await _dependances.ouvrirEcran(contexte);
    co_return;
  }
  // Declining and dismissing end here alike, and the delay counts from the answer, not from the
  // moment the announcement appeared.
  _preferences()->setValue(kCleReport, QString::number(version.build) + u'@' + QString::number(_maintenant()));
}

// Ignores both the time limit and any postponement, and shows failures as well as results. It
// still records the time, which pushes back the next automatic check.
QCoro::Task<> MiseAJourOrvane::verifierManuel() {
  if (phaseOccupee(_phase)) co_return;
  QPointer garde(this);
  _poser(PhaseMaj::verification, QStringLiteral("Recherche d'une nouvelle version…"));
  try {
    std::optional<VersionDistante> trouvee = co_await _interroger();
    if (!garde) co_return;
    _preferences()->setValue(kCleDerniereVerif, _maintenant());
    // Assigned even when empty, so an outdated offer can no longer be downloaded after an
    // up-to-date answer.
    _distante = trouvee;
    if (!trouvee) {
      _poser(PhaseMaj::aJour, QStringLiteral("Orvane est à jour (version %1).").arg(InfosOrvane::version));
    } else {
      _poser(PhaseMaj::disponible, QStringLiteral("La version %1 est disponible.").arg(trouvee->version));
    }
  } catch (const std::exception& erreur) {
    if (garde) _poser(PhaseMaj::erreur, QStringLiteral("Vérification impossible : ") + description(erreur));
  } catch (...) {
    if (garde) _poser(PhaseMaj::erreur, QStringLiteral("Vérification impossible : erreur inconnue"));
  }
}

void MiseAJourOrvane::annuler() {
  // The flag tells a cancel from a network failure, since an aborted reply ends with an error in
  // both cases. It is lowered again when the next download starts.
  _annule = true;
  if (_client) {
    // Every pending reply of the download's client ends, as when the client is closed.
    for (QNetworkReply* reponse : _client->findChildren<QNetworkReply*>()) {
      // Queued, because annuler may be called from a progress listener while the reply is still
      // delivering its data.
      QMetaObject::invokeMethod(reponse, &QNetworkReply::abort, Qt::QueuedConnection);
    }
  }
}

QCoro::Task<> MiseAJourOrvane::telechargerEtInstaller() {
  if (!_distante || phaseOccupee(_phase)) co_return;
  QPointer garde(this);
  // A copy, so the address, size and digest stay those of one offer throughout. _telecharger
  // receives references to it and to the path, both of which live in this coroutine until that
  // call ends.
  const VersionDistante version = *_distante;
  _annule = false;
  _poser(PhaseMaj::telechargement, QStringLiteral("Connexion…"), 0.0);
  _client = std::make_unique<QNetworkAccessManager>();
  // The download never follows a redirect to another origin.
  _client->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);

  std::optional<QString> echec;
  bool annulee = false;
  try {
    // An empty text means no job is running; otherwise it names the job in the message shown to
    // the user.
    const QString travail = _dependances.travailEnCours();
    if (!travail.isEmpty()) {
      throw std::runtime_error(QStringLiteral("terminez d'abord %1, puis relancez la mise à jour.")
                                   .arg(travail).toStdString());
    }
    if (!adresseTelechargementSure(version.url)) {
      throw std::runtime_error("Exception: adresse de téléchargement refusée (https exigé)");
    }
    if (!empreinteValable(version.sha256)) {
      throw std::runtime_error("Exception: empreinte du fichier absente ou invalide");
    }
    // Done after the checks above, so a refused offer leaves the folder untouched. It also clears
    // the partial file of an earlier failed attempt.
    preparerDossier(_dependances.dossier());
    const QString chemin = cheminInstallateur();
    co_await _telecharger(version, chemin);
    if (!garde) co_return;

    _poser(PhaseMaj::controle, QStringLiteral("Vérification du fichier…"));
    QFile fichier(chemin);
    const qint64 longueur = fichier.size();
    // Tested before the digest because it is cheap and gives a more precise message. A size of 0
    // or less in the offer skips it, and the digest alone decides.
    if (version.taille > 0 && longueur != version.taille) {
      throw std::runtime_error(QStringLiteral("Exception: fichier incomplet (%1 octets au lieu de %2)")
                                   .arg(longueur)
                                   .arg(version.taille)
                                   .toStdString());
    }
    if (!fichier.open(QIODevice::ReadOnly)) {
      throw std::runtime_error(("FileSystemException: " + fichier.errorString()).toStdString());
    }
    QCryptographicHash empreinte(QCryptographicHash::Sha256);
    // Reads the file from the device piece by piece, so the installer is not loaded into memory as
    // a whole.
    if (!empreinte.addData(&fichier)) {
      throw std::runtime_error(("FileSystemException: " + fichier.errorString()).toStdString());
    }
    fichier.close();
    if (QString::fromLatin1(empreinte.result().toHex()) != version.sha256) {
      throw std::runtime_error("Exception: empreinte du fichier différente");
    }

    _poser(PhaseMaj::installation, QStringLiteral("Installation : Orvane va se fermer puis se rouvrir."));
    // The event loop keeps running during this wait, so the message can be painted, but a job may
    // also start; hence the second job test below.
    co_await QCoro::sleepFor(_dependances.avantLancement);
    if (!garde) co_return;
    // A job started during the download keeps the program open.
    const QString apres = _dependances.travailEnCours();
    if (!apres.isEmpty()) {
      throw std::runtime_error(QStringLiteral("terminez d'abord %1, puis relancez la mise à jour.")
                                   .arg(apres).toStdString());
    }
    // A freshly written file has no execute permission on Unix systems, and the launch would fail
    // without this.
    if (!QFile::setPermissions(chemin, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
      throw std::runtime_error("FileSystemException: le fichier ne peut pas être rendu exécutable");
    }
    QString raison;
    if (!_dependances.lanceur(chemin, argumentsInstallateur(_dependances.plateforme()), raison)) {
      throw std::runtime_error(("ProcessException: " + raison).toStdString());
    }
    // On success the phase stays at installation, which keeps phaseOccupee true and blocks a new
    // check or download until the program closes.
    QTimer::singleShot(_dependances.avantSortie, this, [this] { _dependances.sortie(); });
  } catch (const Annulation&) {
    annulee = true;
  } catch (const std::exception& erreur) {
    echec = description(erreur);
  } catch (...) {
    echec = QStringLiteral("erreur inconnue");
  }
  if (!garde) co_return;
  // A failed or cancelled download gets here from inside its reply's finished signal: the client,
  // and the reply with it, may only go once that signal has returned (or with this object).
  QNetworkAccessManager* client = _client.release();
  // Since release, _client is null, so a later annuler finds no reply to abort and only sets the
  // flag.
  client->setParent(this);
  client->deleteLater();
  // Any failure after a cancel counts as the cancel, not as an error. The phase returns to
  // disponible because _distante still holds the offer and the download can be tried again.
  if (annulee || (echec && _annule)) {
    _poser(PhaseMaj::disponible, QStringLiteral("Téléchargement annulé."));
  } else if (echec) {
    _poser(PhaseMaj::erreur, QStringLiteral("La mise à jour n'a pas abouti : ") + *echec);
  }
}

// Writes the body to chemin, or throws. Signal handlers only record what happens, in echec, tete
// and recu; the decision is taken after the wait, when the reply has ended.
QCoro::Task<> MiseAJourOrvane::_telecharger(const VersionDistante& version, const QString& chemin) {
  QNetworkRequest requete{QUrl(version.url)};
  requete.setRawHeader("User-Agent", ApiOrvane::kAgent);
  requete.setRawHeader("Cache-Control", "no-cache");
  QNetworkReply* reponse = _client->get(requete);
  // The coroutine resumes from within the reply's finished signal, so a direct delete would
  // destroy the sender in mid-signal; deleteLater waits for the event loop.
  const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> proprietaire(
      reponse, [](QNetworkReply* r) { r->deleteLater(); });

  QFile fichier(chemin);
  std::optional<QString> echec;
  bool tete = false;
  qint64 recu = 0;
  qint64 total = 0;
  QTimer minuteur;
  minuteur.setSingleShot(true);

  // Every failure ends the reply; the reply's end is then the one place the coroutine resumes.
  const auto echouer = [&echec, reponse](QString raison) {
    // The first reason wins. The abort that follows brings an error of its own, which must not
    // hide the cause.
    if (echec) return;
    echec = std::move(raison);
    QMetaObject::invokeMethod(reponse, &QNetworkReply::abort, Qt::QueuedConnection);
  };
  const auto recevoirTete = [&]() -> bool {
    if (tete) return true;
    const QVariant statut = reponse->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means the head has not arrived yet; a later signal tries again.
    if (!statut.isValid()) return false;
    const int code = statut.toInt();
    // A redirect that is followed brings its own head.
    if (code >= 300 && code < 400 && reponse->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid()) {
      return false;
    }
    // Set before the status is judged, so the head is handled once even when it is refused.
    tete = true;
    // Only 200 is accepted, and the file is opened after this test, so the text of an error page
    // is never written as the installer.
    if (code != 200) {
      echouer(QStringLiteral("HttpException: le serveur a répondu %1").arg(code));
      return false;
    }
    const qint64 longueur = reponse->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    // Used for progress only. Without a usable length header the offer's size serves, and if that
    // is 0 too the progress has no fraction.
    total = longueur >= 1 ? longueur : version.taille;
    if (!fichier.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      echouer(QStringLiteral("FileSystemException: ") + fichier.errorString());
      return false;
    }
    minuteur.start(_dependances.delaiSilence);
    return true;
  };
  const auto recevoirCorps = [&] {
    // The order matters: after a refused head recevoirTete returns true, so echec has to be tested
    // first.
    if (echec || !recevoirTete()) return;
    // Restarted with each arrival, so the limit applies to silence and not to the length of the
    // whole download.
    minuteur.start(_dependances.delaiSilence);
    while (reponse->bytesAvailable() > 0) {
      if (_annule) {
        echouer(QStringLiteral("annulé"));
        return;
      }
      // Reads at most 256 KiB at a time: 600 KiB waiting give pieces of 256, 256 and 88, with a
      // cancel test and a progress signal for each.
      const QByteArray morceau = reponse->read(256 * 1024);
      if (fichier.write(morceau) != morceau.size()) {
        echouer(QStringLiteral("FileSystemException: ") + fichier.errorString());
        return;
      }
      recu += morceau.size();
      if (total >= 1) {
        // With 5,242,880 of 20,971,520 bytes this shows "5.0 Mo sur 20.0 Mo" and 0.25. The clamp
        // keeps the value at 1.0 if more arrives than was announced.
        _poser(PhaseMaj::telechargement,
               QStringLiteral("Téléchargement : %1 sur %2").arg(_mo(recu), _mo(total)),
               std::clamp(static_cast<double>(recu) / static_cast<double>(total), 0.0, 1.0));
      } else {
        _poser(PhaseMaj::telechargement, QStringLiteral("Téléchargement : ") + _mo(recu), std::nullopt);
      }
    }
  };
  QObject::connect(reponse, &QNetworkReply::metaDataChanged, reponse, [&] { recevoirTete(); });
  QObject::connect(reponse, &QNetworkReply::readyRead, reponse, recevoirCorps);
  QObject::connect(&minuteur, &QTimer::timeout, reponse, [&] {
    echouer(tete ? QStringLiteral("TimeoutException: plus aucune donnée reçue du serveur")
                 : QStringLiteral("TimeoutException: le serveur ne répond pas"));
  });
  // This first delay covers the wait for the head; recevoirTete then replaces it with the silence
  // delay.
  minuteur.start(_dependances.delaiEntete);
  co_await reponse;
  minuteur.stop();
  // The handlers refer to local variables of this coroutine, while the reply lives on until its
  // deferred deletion. Cutting them off prevents a call into variables that are gone.
  QObject::disconnect(reponse, nullptr, reponse, nullptr);

  // Collects what is still buffered when the reply ends, and handles the head if no earlier signal
  // did, as an empty body would require.
  if (!echec && reponse->error() == QNetworkReply::NoError) recevoirCorps();
  // Closing flushes the buffered bytes, so the caller's size and digest checks see the complete
  // file.
  fichier.close();
  // The order ranks the causes: a cancel first, then a recorded reason, and last the reply's own
  // error, which after an abort would only say that the operation was cancelled.
  if (_annule) throw Annulation{};
  if (echec) throw std::runtime_error(echec->toStdString());
  if (reponse->error() != QNetworkReply::NoError) {
    throw std::runtime_error(("HttpException: " + reponse->errorString()).toStdString());
  }
  if (!tete) throw std::runtime_error("HttpException: réponse sans en-tête");
}
