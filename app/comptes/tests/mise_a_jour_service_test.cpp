/*
 * Takes the update checker from the version reply to the launch, against a local service process
 * that hands out a real file. The fixture replaces the launcher, the exit and the announcement
 * with recorders, so a test reads lancements, sorties and annonces and no program starts or quits.
 * Tests then script a changed version reply, a slow, held or refused download, or a job under way,
 * and look at the phase and message the checker ends on. A changed version reply is built from the
 * last version found, so a check has to succeed before it. The service's journal tells whether a
 * download was asked for at all.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include <app/services/api_orvane.h>
#include <app/editeur/modele/edition.h>
#include <app/services/infos_orvane.h>
#include <app/services/machine_orvane.h>
#include <app/editeur/ffmpeg/tests/media_test_support.h>
#include <app/comptes/mise_a_jour_orvane.h>
#include <app/editeur/rendu/rendu_montage.h>
#include <app/services/tests/service_local.h>
#include <app/travaux/travaux_en_cours.h>

namespace {

using namespace std::chrono_literals;

// An installer large enough to be cut mid-body: a script that does nothing, padded with comments.
QByteArray installateurDeTest() {
  // The first two lines are 17 bytes and each padding line is 81, so the loop stops at 1,500,056
  // bytes after 18,519 lines. The resize then brings it to exactly 1,500,000, the size the tests
  // count on; the cut falls inside the last comment, so the script still runs.
  QByteArray octets = "#!/bin/sh\nexit 0\n";
  while (octets.size() < 1'500'000) octets += "# " + QByteArray(78, 'x') + '\n';
  octets.resize(1'500'000);
  return octets;
}

// A header of a request in the service's journal, whatever the case of its name.
QString entete(const QJsonObject& requete, const QString& nom) {
  const QJsonObject entetes = requete.value(QStringLiteral("entetes")).toObject();
  // Goes through all the names because the journal keeps them as they were sent, and a plain
  // lookup minds the case. A missing header gives an empty string.
  for (auto it = entetes.begin(); it != entetes.end(); ++it) {
    if (it.key().compare(nom, Qt::CaseInsensitive) == 0) return it.value().toString();
  }
  return {};
}

struct Lancement {
  QString programme;
  QStringList arguments;
};

// The checker against tools/orvane-service offering build 9 of the test's installer for this build's
// platform, with a launcher and an exit that only record. The jobs under way are the application's
// own registry; an announcement is accepted and opens the update, which installs at once.
class MiseAJourService : public ::testing::Test {
 protected:
  // Order matters here: the installer file is written before the service starts, since its path
  // goes on the service's command line, and the service runs before its address is used to build
  // the client.
  void SetUp() override {
    InfosOrvane::version = QStringLiteral("1.1.2");
    InfosOrvane::build = QStringLiteral("5");
    QFile fichier(dossier.filePath(QStringLiteral("installateur.bin")));
    ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
    fichier.write(installateur);
    // Closing writes out what is still in the buffer, so the service finds the whole file.
    fichier.close();
    service = std::make_unique<ServiceLocal>(QStringList{
        QStringLiteral("--offrir"), QStringLiteral("1.2.0+9"), QStringLiteral("--installateur"), fichier.fileName(),
        QStringLiteral("--notes"), QStringLiteral("Exports plus rapides.")});
    ASSERT_TRUE(service->demarre()) << "tools/orvane-service did not start";
    api = std::make_unique<ApiOrvane>(QString(40, u'a'), std::nullopt, service->adresse());

    MiseAJourOrvane::Dependances d;
    // The path is taken by value, so the coroutine keeps its own copy while it waits for the
    // reply.
    d.lire = [this](QString chemin) -> QCoro::Task<QJsonObject> { co_return co_await api->lire(chemin); };
    // Reads the member at the time of the call, so a test can change plateforme between two
    // checks.
    d.plateforme = [this] { return plateforme; };
    const QString prefs = dossier.filePath(QStringLiteral("prefs.ini"));
    d.preferences = [prefs] { return std::make_unique<QSettings>(prefs, QSettings::IniFormat); };
    d.dossier = [this] { return dossier.filePath(QStringLiteral("donnees/maj")); };
    d.contexte = [this] { return &page; };
    d.annoncer = [this](QWidget*, VersionDistante) -> QCoro::Task<std::optional<bool>> {
      ++annonces;
      co_return true;
    };
    // Stands for the screen opened with the order to install at once: an accepted announcement
    // leads straight to the download, with nothing to click.
    d.ouvrirEcran = [this](QWidget*) -> QCoro::Task<> { co_await maj->telechargerEtInstaller(); };
    // Reports a successful start, so the checker goes on to its exit as it would after a real
    // launch.
    d.lanceur = [this](const QString& programme, const QStringList& arguments, QString&) {
      lancements.append({programme, arguments});
      return true;
    };
    d.sortie = [this] { ++sorties; };
    // Five seconds leave a test time to cancel a held or slow download before one of these limits
    // ends it.
    d.delaiEntete = 5s;
    d.delaiSilence = 5s;
    // Short pauses keep the tests quick, but the exit still comes after the launch and has to be
    // waited for.
    d.avantLancement = 10ms;
    d.avantSortie = 50ms;
    maj = std::make_unique<MiseAJourOrvane>(std::move(d));
    // Both lists grow by one at each change, so the same index in messages and progressions speaks
    // of the same moment.
    QObject::connect(maj.get(), &MiseAJourOrvane::aChange, [this] {
      messages.append(maj->message());
      progressions.append(maj->progression());
    });
  }

  // The check on demand; then, when given, the reply of versions.php is the service's own with
  // these fields changed.
  void verifier(const QJsonObject& changements = {}) {
    // The first check gets the service's own reply, with the real address, size and hash. When
    // fields are to change, that reply is replayed with them and read by a second check, so
    // distante() ends up holding the altered values.
    resoudre(maj->verifierManuel());
    ASSERT_EQ(maj->phase(), PhaseMaj::disponible) << maj->message().toStdString();
    if (changements.isEmpty()) return;
    rejouer(changements);
    resoudre(maj->verifierManuel());
    ASSERT_EQ(maj->phase(), PhaseMaj::disponible) << maj->message().toStdString();
  }

  // The next reply of versions.php is the last version found, with these fields changed.
  void rejouer(const QJsonObject& changements) {
    // Needs a version already found, since it reads distante(). With no changes it gives back the
    // same reply.
    QJsonObject reponse{{QStringLiteral("ok"), true},
                        {QStringLiteral("a_jour"), false},
                        {QStringLiteral("version"), maj->distante()->version},
                        {QStringLiteral("build"), maj->distante()->build},
                        {QStringLiteral("url"), maj->distante()->url},
                        {QStringLiteral("taille"), maj->distante()->taille},
                        {QStringLiteral("sha256"), maj->distante()->sha256},
                        {QStringLiteral("notes"), maj->distante()->notes}};
    // insert replaces the value of a key already there, so a case names just the fields it alters.
    for (auto it = changements.begin(); it != changements.end(); ++it) reponse.insert(it.key(), it.value());
    service->consigne(QJsonObject{{QStringLiteral("fichier"), "versions.php"}, {QStringLiteral("corps_json"), reponse}});
  }

  // Counts the requests in the service's journal, so it also proves that nothing was asked for
  // when the checker refuses beforehand.
  int requetesTelechargement() {
    int n = 0;
    for (const QJsonValue& requete : service->journal()) {
      if (requete[QStringLiteral("fichier")].toString() == QLatin1String("telechargement")) ++n;
    }
    return n;
  }
  // Gives up quietly at its limit; the caller's own check of sorties is what fails then.
  void attendreSortie() { attendre([this] { return sorties > 0; }); }

  QTemporaryDir dossier;
  const QByteArray installateur = installateurDeTest();
  std::unique_ptr<ServiceLocal> service;
  std::unique_ptr<ApiOrvane> api;
  // Declared after the client and the service, so it is destroyed before them: its lambda calls
  // the client, which talks to the service.
  std::unique_ptr<MiseAJourOrvane> maj;
  QString plateforme = MachineOrvane::kPlateforme;
  QWidget page;
  int annonces = 0;
  QList<Lancement> lancements;
  int sorties = 0;
  QStringList messages;
  // An entry without a value means that the progress could not be worked out at that moment.
  QList<std::optional<double>> progressions;
};

struct CasPlateforme {
  const char* plateforme;
  const char* installateur;  // its file name in the "maj" folder
  QStringList arguments;
};
// Lets GoogleTest print the name of the case in its messages in place of the raw bytes of the
// struct.
void PrintTo(const CasPlateforme& c, std::ostream* out) { *out << c.plateforme; }

class Installation : public MiseAJourService, public ::testing::WithParamInterface<CasPlateforme> {};

// This build asks for its own platform and starts what it gets without the Windows installer's
// switches; a Windows build gives them to its installer.
TEST_P(Installation, UnTelechargementCompletLanceLInstallateurUneFois) {
  const CasPlateforme& cas = GetParam();
  verifier();
  if (plateforme != QLatin1String(cas.plateforme)) {
    // The service offers this build's platform only: the other one is given the same reply.
    plateforme = QString::fromLatin1(cas.plateforme);
    rejouer({});
    // The second check sends the new platform name, which the request read below confirms.
    resoudre(maj->verifierManuel());
    ASSERT_EQ(maj->phase(), PhaseMaj::disponible) << maj->message().toStdString();
  }
  const QJsonObject question = service->derniere(QString());
  EXPECT_EQ(question[QStringLiteral("requete")][QStringLiteral("plateforme")].toString(), QLatin1String(cas.plateforme))
      << QJsonDocument(question).toJson().toStdString();
  EXPECT_EQ(maj->distante()->build, 9);
  EXPECT_EQ(maj->distante()->taille, installateur.size());
  EXPECT_EQ(maj->distante()->notes, QStringLiteral("Exports plus rapides."));
  // A file of an earlier download goes first.
  QDir().mkpath(dossier.filePath(QStringLiteral("donnees/maj/vieux")));
  // Lies one folder down, so the cleaning has to take whole folders and not just loose files. The
  // temporary QFile creates it and closes it at the end of the statement.
  QFile(dossier.filePath(QStringLiteral("donnees/maj/vieux/reste.bin"))).open(QIODevice::WriteOnly);

  resoudre(maj->telechargerEtInstaller());
  EXPECT_EQ(maj->phase(), PhaseMaj::installation);
  EXPECT_EQ(maj->message(), QStringLiteral("Installation : Orvane va se fermer puis se rouvrir."));
  ASSERT_EQ(lancements.size(), 1);
  // The file name comes from the platform given to the checker, not from the address offered: in
  // the Windows case the same bytes are saved with the .exe ending.
  EXPECT_EQ(lancements[0].programme, dossier.filePath(QStringLiteral("donnees/maj/") + cas.installateur));
  EXPECT_EQ(lancements[0].arguments, cas.arguments);
  EXPECT_TRUE(QFileInfo(lancements[0].programme).isExecutable());
  EXPECT_FALSE(QFileInfo::exists(dossier.filePath(QStringLiteral("donnees/maj/vieux"))));
  QFile recu(lancements[0].programme);
  ASSERT_TRUE(recu.open(QIODevice::ReadOnly));
  // Compares the file on disk with what was served, byte for byte, on top of the checker's own
  // size and hash controls.
  EXPECT_EQ(recu.readAll(), installateur);

  EXPECT_TRUE(messages.contains(QStringLiteral("Connexion…")));
  // 1,500,000 over 1,048,576 is about 1.43, hence 1.4 on both sides at the end of the download.
  EXPECT_TRUE(messages.contains(QStringLiteral("Téléchargement : 1.4 Mo sur 1.4 Mo")));
  EXPECT_TRUE(messages.contains(QStringLiteral("Vérification du fichier…")));
  // The phase is already installation when the task ends, but the exit follows a pause, so it is
  // waited for before being counted.
  attendreSortie();
  EXPECT_EQ(sorties, 1);
  EXPECT_EQ(requetesTelechargement(), 1);
  // The download has to be the last request in the journal: nothing is asked of the service after
  // it.
  const QJsonObject demande = service->journal().last().toObject();
  EXPECT_EQ(demande[QStringLiteral("fichier")].toString(), QStringLiteral("telechargement"))
      << QJsonDocument(demande).toJson().toStdString();
  // Both cases expect linux here: this header does not follow the platform that the test gives to
  // the checker.
  EXPECT_EQ(entete(demande, QStringLiteral("User-Agent")), QStringLiteral("Orvane/linux"));
  EXPECT_EQ(entete(demande, QStringLiteral("Cache-Control")), QStringLiteral("no-cache"));
}

INSTANTIATE_TEST_SUITE_P(
    MiseAJour, Installation,
    ::testing::Values(CasPlateforme{"linux", "Orvane-Setup", {}},
                      CasPlateforme{"windows", "Orvane-Setup.exe",
                                    {QStringLiteral("/SILENT"), QStringLiteral("/CLOSEAPPLICATIONS"),
                                     QStringLiteral("/NORESTART"), QStringLiteral("/MAJAUTO")}}),
    [](const auto& info) { return std::string(info.param.plateforme); });

// The total can come from the version reply or from the length in the download's header. With the
// size at 0 and the length withheld there is neither, so the message gives the amount received
// alone and the progress has no value.
TEST_F(MiseAJourService, SansLongueurNiTailleLaProgressionNaPasDeValeur) {
  verifier({{QStringLiteral("taille"), 0}});
  service->consigne(QJsonObject{{QStringLiteral("fichier"), "telechargement"}, {QStringLiteral("sans_longueur"), true}});
  resoudre(maj->telechargerEtInstaller());
  EXPECT_EQ(maj->phase(), PhaseMaj::installation) << maj->message().toStdString();
  EXPECT_EQ(lancements.size(), 1);
  // Proves that the loop met at least one download message; without it the checks inside could
  // pass by not running.
  bool vuTelechargement = false;
  for (qsizetype i = 0; i < messages.size(); ++i) {
    if (!messages[i].startsWith(QStringLiteral("Téléchargement : "))) continue;
    vuTelechargement = true;
    EXPECT_FALSE(messages[i].contains(QStringLiteral(" sur "))) << messages[i].toStdString();
    EXPECT_FALSE(progressions[i].has_value());
  }
  EXPECT_TRUE(vuTelechargement);
  EXPECT_TRUE(messages.contains(QStringLiteral("Téléchargement : 1.4 Mo")));
}

struct CasRefus {
  const char* nom;
  QJsonObject changements;          // of the versions.php reply
  QJsonObject telechargement;       // a scripted download reply, none when empty
  const char* message;
  bool telecharge;                  // whether a download request went out
};
void PrintTo(const CasRefus& c, std::ostream* out) { *out << c.nom; }

// Each case runs the whole path with one thing wrong, and checks the exact message, that nothing
// was launched, and whether the refusal came before or after the download request.
class RefusInstallation : public MiseAJourService, public ::testing::WithParamInterface<CasRefus> {};

TEST_P(RefusInstallation, NeLanceRienEtDitPourquoi) {
  const CasRefus& cas = GetParam();
  // With no changes this makes a single check and keeps the service's own reply, which is what the
  // 404 case needs.
  verifier(cas.changements);
  if (!cas.telechargement.isEmpty()) {
    // The case is const and shared, so the file name is added to a copy.
    QJsonObject consigne = cas.telechargement;
    consigne.insert(QStringLiteral("fichier"), "telechargement");
    service->consigne(consigne);
  }
  resoudre(maj->telechargerEtInstaller());
  EXPECT_EQ(maj->phase(), PhaseMaj::erreur);
  EXPECT_EQ(maj->message().toStdString(), cas.message);
  EXPECT_TRUE(lancements.isEmpty());
  EXPECT_EQ(requetesTelechargement(), cas.telecharge ? 1 : 0);
  // The button "Mettre à jour maintenant" comes back: the version is still known.
  EXPECT_TRUE(maj->distante());
}

// What can be judged from the version reply is refused with no download: a hash that is missing or
// has 63 characters, and an http address on another host. A size off by one, 1500001 against
// 1500000 received, or a hash of the right length with the wrong value can be seen only once the
// file is there.
INSTANTIATE_TEST_SUITE_P(
    MiseAJour, RefusInstallation,
    ::testing::Values(
        CasRefus{"taille_differente", {{QStringLiteral("taille"), 1'500'001}}, {},
                 "La mise à jour n'a pas abouti : Exception: fichier incomplet (1500000 octets au lieu de 1500001)", true},
        CasRefus{"empreinte_differente", {{QStringLiteral("sha256"), QString(64, u'0')}}, {},
                 "La mise à jour n'a pas abouti : Exception: empreinte du fichier différente", true},
        CasRefus{"sans_empreinte", {{QStringLiteral("sha256"), ""}}, {},
                 "La mise à jour n'a pas abouti : Exception: empreinte du fichier absente ou invalide", false},
        CasRefus{"empreinte_de_63_caracteres", {{QStringLiteral("sha256"), QString(63, u'a')}}, {},
                 "La mise à jour n'a pas abouti : Exception: empreinte du fichier absente ou invalide", false},
        CasRefus{"http_hors_bouclage", {{QStringLiteral("url"), "http://orvane.example/Orvane-Setup.exe"}}, {},
                 "La mise à jour n'a pas abouti : Exception: adresse de téléchargement refusée (https exigé)", false},
        CasRefus{"statut_404", {}, {{QStringLiteral("statut"), 404}, {QStringLiteral("corps"), "absent"}},
                 "La mise à jour n'a pas abouti : HttpException: le serveur a répondu 404", true}),
    [](const auto& info) { return std::string(info.param.nom); });

TEST_F(MiseAJourService, AnnulerPendantLAttenteDeLEntete) {
  verifier();
  // Holds the reply back, so the checker stays waiting for the header until the test cancels.
  service->consigne(QJsonObject{{QStringLiteral("fichier"), "telechargement"}, {QStringLiteral("faute"), "tenir"}});
  bool fini = false;
  // Started without waiting, since the task cannot end before annuler is called further down.
  QCoro::connect(maj->telechargerEtInstaller(), maj.get(), [&fini] { fini = true; });
  // Waits for the request to reach the service, so the cancel falls during the wait for the header
  // and not before the request goes out.
  ASSERT_TRUE(attendre([this] { return requetesTelechargement() == 1; }));
  EXPECT_EQ(maj->phase(), PhaseMaj::telechargement);
  maj->annuler();
  ASSERT_TRUE(attendre([&fini] { return fini; }));
  // Cancelling is not an error: the checker goes back to the phase where the update can be started
  // again.
  EXPECT_EQ(maj->phase(), PhaseMaj::disponible);
  EXPECT_EQ(maj->message(), QStringLiteral("Téléchargement annulé."));
  EXPECT_TRUE(lancements.isEmpty());
}

TEST_F(MiseAJourService, AnnulerAuMilieuDuCorps) {
  verifier();
  // At 65536 bytes every 50 ms the file takes 23 pieces and over a second, which leaves time to
  // cancel in the middle.
  service->consigne(QJsonObject{{QStringLiteral("fichier"), "telechargement"},
                                {QStringLiteral("debit"), QJsonObject{{QStringLiteral("octets"), 65536},
                                                                      {QStringLiteral("intervalle_ms"), 50}}}});
  bool fini = false;
  QCoro::connect(maj->telechargerEtInstaller(), maj.get(), [&fini] { fini = true; });
  // One piece is about 4.4 % of the file, so passing 5 % means that part of a second one has come
  // and the body is truly under way. No value yet counts as 0.
  ASSERT_TRUE(attendre([this] { return maj->progression().value_or(0) > 0.05; }));
  maj->annuler();
  ASSERT_TRUE(attendre([&fini] { return fini; }));
  EXPECT_EQ(maj->phase(), PhaseMaj::disponible);
  EXPECT_EQ(maj->message(), QStringLiteral("Téléchargement annulé."));
  EXPECT_TRUE(lancements.isEmpty());
  // The partial file stays until the next download empties the folder.
  EXPECT_LT(QFileInfo(maj->cheminInstallateur()).size(), installateur.size());

  // A cancelled download leaves nothing in the way: the next one runs through to the launch.
  resoudre(maj->telechargerEtInstaller());
  EXPECT_EQ(lancements.size(), 1);
}

TEST_F(MiseAJourService, UnePriseEnCoursRefuseLInstallation) {
  verifier();
  // The job counts as under way for as long as this object lives; the optional lets the test end
  // it with reset.
  std::optional<TravailEnCours> prise(std::in_place, QStringLiteral("l'enregistrement en cours"));
  resoudre(maj->telechargerEtInstaller());
  EXPECT_EQ(maj->phase(), PhaseMaj::erreur);
  EXPECT_EQ(maj->message(), QStringLiteral("La mise à jour n'a pas abouti : terminez d'abord l'enregistrement en "
                                           "cours, puis relancez la mise à jour."));
  EXPECT_EQ(requetesTelechargement(), 0);

  // An export that starts during the download keeps the program open too.
  prise.reset();
  std::optional<TravailEnCours> exportation;
  // Starts the job when the file is being checked, after the test made at the start of the
  // download has passed. The checker therefore has to look at the registry again before it
  // launches anything.
  QObject::connect(maj.get(), &MiseAJourOrvane::aChange, [this, &exportation] {
    if (maj->phase() == PhaseMaj::controle) exportation.emplace(QStringLiteral("l'export en cours"));
  });
  resoudre(maj->telechargerEtInstaller());
  EXPECT_EQ(maj->phase(), PhaseMaj::erreur);
  EXPECT_TRUE(maj->message().contains(QStringLiteral("terminez d'abord l'export en cours")));
  EXPECT_TRUE(lancements.isEmpty());
  // The condition is never true, so this waits for the full limit and gives an unwanted exit the
  // time to happen.
  attendre([] { return false; });
  EXPECT_EQ(sorties, 0);
}

// A render of the editor to its end, whatever way it ends.
QCoro::Task<> rendreJusquAuBout(Projet projet, QString chemin, TacheFfmpeg& tache, std::optional<QString>& erreur,
                                bool& fini) {
  // Named: g++ 12 destroys the temporaries of a co_await's call twice.
  const OptionsExport options{chemin};
  const RappelRendu progression;
  // Every way out ends in fini: success leaves erreur empty, a render error gives its own message,
  // and anything else is noted as "annulé". The project and the path are the coroutine's own
  // copies, but tache, erreur and fini belong to the caller and must outlive the render.
  try {
    co_await rendreMontage(std::move(projet), options, progression, tache);
  } catch (const ErreurMontage& echec) {
    erreur = echec.message;
  } catch (...) {
    erreur = QStringLiteral("annulé");
  }
  // Set last, so a test that sees it true can read erreur at once.
  fini = true;
}

// The hourly check announces the update over the editor while it renders: the user accepts, and
// nothing is downloaded nor started until the render has ended.
TEST_F(MiseAJourService, UneMiseAJourAccepteePendantUnRenduAttendSaFin) {
  // Two marker files in this folder tie the test and the script together. The script creates debut
  // when the render begins and loops until the test creates fin; it then writes a few bytes to its
  // last argument, the output path. Asked for its encoders, it answers and exits without touching
  // either.
  QTemporaryDir releve;
  // FFmpeg names H.264, then renders until the test lets it finish.
  const FauxFfmpeg ffmpeg(QStringLiteral("if [ \"$2\" = \"-encoders\" ]; then echo ' V....D libx264 H.264'; exit 0; fi\n"
                                         "touch '%1/debut'\n"
                                         "while [ ! -e '%1/fin' ]; do sleep 0.05; done\n"
                                         "for a in \"$@\"; do last=\"$a\"; done\n"
                                         "echo video > \"$last\"\n")
                              .arg(releve.path()));
  Projet projet(QStringLiteral("p"));
  // emplace gives back the place of the new track, which is dereferenced to reach the track that
  // the project owns. A single text lasting 1 is enough to give the render something to do.
  auto& calques = *projet.pistes.emplace(projet.pistes.begin(),
                                         std::make_unique<Piste>(QStringLiteral("h"), TypePiste::superposition))->get();
  auto texte = std::make_unique<Element>();
  texte->id = texte->nom = QStringLiteral("t");
  texte->type = TypeElement::texte;
  texte->duree = 1;
  texte->texte = StyleTexte{};
  texte->texte->texte = QStringLiteral("Bonjour");
  calques.elements.push_back(std::move(texte));

  TacheFfmpeg tache;
  std::optional<QString> erreur;
  bool rendu = false;
  const QString film = dossier.filePath(QStringLiteral("film.mp4"));
  // The render starts with this call; the task is kept and not waited for, so the test can act
  // while the render is held.
  QCoro::Task<> enCours = rendreJusquAuBout(std::move(projet), film, tache, erreur, rendu);
  // Waits for either the start or an early end, so a render that fails at once is reported with
  // its message and does not use up the whole wait.
  ASSERT_TRUE(attendre([&] { return rendu || QFile::exists(releve.filePath(QStringLiteral("debut"))); }))
      << erreur.value_or(QString()).toStdString();
  ASSERT_FALSE(rendu) << erreur.value_or(QString()).toStdString();

  // The automatic check goes all the way: it finds the version, the announcement is accepted, and
  // the installation is then refused because the render holds its place in the application's
  // registry of jobs.
  resoudre(maj->verifierAuto());
  EXPECT_EQ(annonces, 1);
  EXPECT_EQ(maj->phase(), PhaseMaj::erreur);
  EXPECT_EQ(maj->message(), QStringLiteral("La mise à jour n'a pas abouti : terminez d'abord l'export de la vidéo en "
                                           "cours, puis relancez la mise à jour."));
  EXPECT_EQ(requetesTelechargement(), 0);
  EXPECT_TRUE(lancements.isEmpty());
  // The version found is kept after the refusal, which is what lets the same update be started
  // again at the end without another check.
  EXPECT_TRUE(maj->distante());

  // Creates the file that the script is waiting for, and so lets the render finish.
  QFile(releve.filePath(QStringLiteral("fin"))).open(QIODevice::WriteOnly);
  ASSERT_TRUE(attendre([&rendu] { return rendu; }));
  EXPECT_FALSE(erreur) << erreur->toStdString();
  EXPECT_TRUE(QFileInfo(film).isFile());
  // Once it has ended, the same update goes through.
  resoudre(maj->telechargerEtInstaller());
  // The render's job has left the registry by now, so the same call that was refused reaches the
  // launcher, exactly once.
  EXPECT_EQ(lancements.size(), 1);
  EXPECT_EQ(maj->phase(), PhaseMaj::installation) << maj->message().toStdString();
}

}  // namespace
