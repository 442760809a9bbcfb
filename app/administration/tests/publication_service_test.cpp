/*
 * Runs the publication of an application version against the local service: the upload alone, the
 * dialogue around it, and the tab that lists and withdraws versions. A test signs in first,
 * because the API object comes from the session, then prepares its file and, where needed, an
 * instruction to the service (a cut, a delay, a ready-made reply) before the request it concerns.
 * Results are read from three sides: what the fixture's callbacks recorded, what the widgets show,
 * and what the service kept in its journal and data. Retry waits pass through a replaceable
 * callback, so they are recorded at full length but last 10 ms.
 */
#include <QCoro/QCoroTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTest>

#include <app/administration/admin_screen.h>
#include <app/comptes/auth_button.h>
#include <app/administration/chargeur.h>
#include "console_test.h"
#include <app/apparence/controles/choice_button.h>
#include <app/apparence/controles/segmented.h>
#include <app/apparence/controles/themed_text.h>
#include <app/administration/dialogue_publication.h>
#include <app/administration/envoi_version.h>
#include <app/services/machine_orvane.h>
#include <app/comptes/mise_a_jour_orvane.h>
#include <app/administration/pieces_admin.h>
#include <app/travaux/travaux_en_cours.h>
#include <app/test_support/ui_test_support.h>
#include <app/administration/versions.h>

namespace {

using namespace std::chrono_literals;

constexpr qint64 kMio = 1024 * 1024;

// The version_morceau requests of the journal: their index and the size of their chunk.
struct Morceau {
  QString index;
  qint64 taille = 0;
  // Lets whole lists of chunks be compared in one EXPECT_EQ, order included.
  bool operator==(const Morceau&) const = default;
};

// GoogleTest finds this operator by the argument's type and prints "1:4194304" on a failure
// instead of raw bytes.
std::ostream& operator<<(std::ostream& flux, const Morceau& m) { return flux << m.index.toStdString() << ":" << m.taille; }

// Adds to the console fixture the files to publish, the faults to inject and the records of what
// the upload did. Tests call seConnecter() before publier() or ouvrirDialogue(), since both
// dereference the session.
class PublicationService : public ConsoleTest {
 protected:
  // A file of `taille` bytes that are not all alike; its SHA-256 in hex.
  QString fichier(const QString& nom, qint64 taille) {
    // The file lives in the fixture's temporary directory and goes away with it.
    const QString chemin = dossier.filePath(nom);
    QFile sortie(chemin);
    EXPECT_TRUE(sortie.open(QIODevice::WriteOnly));
    QByteArray bloc(64 * 1024, Qt::Uninitialized);
    // Byte i of block n is (31 i + 7 n) mod 256. As 7 is odd, the blocks repeat only after 256 of
    // them, which is 16 MiB. No two 64 KiB blocks of the files used here are alike, so a chunk
    // lost, doubled or out of place changes the digest.
    for (qint64 ecrits = 0, n = 0; ecrits < taille; ecrits += bloc.size(), ++n) {
      for (qsizetype i = 0; i < bloc.size(); ++i) bloc[i] = static_cast<char>((i * 31 + n * 7) & 0xff);
      // The last block is cut to what remains, which keeps the size exact. A size of 0 skips the
      // loop and leaves the empty file that open() created.
      sortie.write(bloc.constData(), std::min<qint64>(bloc.size(), taille - ecrits));
    }
    return chemin;
  }

  // Computes the digest from the file on disk, apart from the upload's code, so that the two can
  // be checked against each other.
  static QString empreinte(const QString& chemin) {
    QFile f(chemin);
    f.open(QIODevice::ReadOnly);
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return QString::fromLatin1(h.result().toHex());
  }

  // Rebuilds the chunk requests from the journal in the order they are listed there. An attempt
  // that was cut is listed too, so a chunk sent three times appears three times.
  QList<Morceau> morceaux() {
    QList<Morceau> liste;
    for (const QJsonValue& valeur : service.journal()) {
      const QJsonObject requete = valeur.toObject();
      if (requete.value(QStringLiteral("action")).toString() != QLatin1String("version_morceau")) continue;
      Morceau m;
      // A chunk request is a form in several parts: the index travels as text, the bytes as a file
      // part for which the journal gives the size.
      for (const QJsonValue& p : requete.value(QStringLiteral("parties")).toArray()) {
        const QJsonObject partie = p.toObject();
        if (partie.value(QStringLiteral("nom")) == QLatin1String("index")) m.index = partie.value(QStringLiteral("texte")).toString();
        if (partie.value(QStringLiteral("nom")) == QLatin1String("morceau")) {
          m.taille = partie.value(QStringLiteral("taille")).toInteger();
          // Checked here so that every test reading the chunks also checks the name and type of
          // their file part.
          EXPECT_EQ(partie.value(QStringLiteral("fichier")).toString(), QStringLiteral("morceau.bin"));
          EXPECT_EQ(partie.value(QStringLiteral("type")).toString(), QStringLiteral("application/octet-stream"));
        }
      }
      liste.append(m);
    }
    return liste;
  }

  // Asks the service to cut the chunk request with this index, `fois` times; the `si` condition
  // leaves the other chunks alone. To be called before the upload starts.
  void couperMorceau(int index, int fois) {
    service.consigne(QJsonObject{{QStringLiteral("fichier"), QStringLiteral("admin.php")},
                                 {QStringLiteral("action"), QStringLiteral("version_morceau")},
                                 {QStringLiteral("si"), QJsonObject{{QStringLiteral("index"), QString::number(index)}}},
                                 {QStringLiteral("fois"), fois},
                                 {QStringLiteral("faute"), QStringLiteral("couper")},
                                 {QStringLiteral("octets_corps"), 4}});
  }

  // Publishes through the upload alone, recording the statuses (each once) and the waits.
  void publier(const QString& chemin, const QString& version = QStringLiteral("2.4.10"), qint64 build = 12,
               const QString& plateforme = QStringLiteral("windows")) {
    SuiviPublication suivi;
    suivi.etape = [this](double progression, QString statut) {
      // Sampled inside the callback, while the upload is running: after it ends the answer is
      // different.
      travaux.append(TravauxEnCours::enCours());
      progressions.append(progression);
      // Only consecutive repeats are merged, so a status that came back after another one would
      // show as a second entry.
      if (statuts.isEmpty() || statuts.last() != statut) statuts.append(statut);
    };
    // Records the wait that was asked for but sleeps 10 ms, so a test of the 2 s and 4 s retries
    // stays fast. It still suspends, which keeps the upload going through the event loop as a real
    // wait would.
    suivi.patienter = [this](std::chrono::milliseconds duree) -> QCoro::Task<> {
      attentes.append(duree);
      co_await QCoro::sleepFor(10ms);
    };
    const DemandePublication demande{chemin, plateforme, version, build, QStringLiteral("Plus rapide.")};
    // The test resumes once the upload is over, so the records can be read right after publier().
    resoudre(publierVersion(*session->api(), demande, suivi));
  }

  // Opens the dialogue on an empty page, with the file chooser and the retry wait replaced.
  // `choisi` is what the chooser gives back at each click; the outcome lands in `resultat` when
  // the dialogue closes.
  DialoguePublication* ouvrirDialogue(const QString& choisi = {}) {
    auto* hote = pousser(std::make_unique<QWidget>());
    // Takes the place of the system's file chooser, which a test could not drive, and keeps the
    // filter it was asked to show.
    auto* dialogue = new DialoguePublication(*session->api(), hote, [this, choisi](QWidget*, const QString& groupe) {
      groupes.append(groupe);
      return choisi;
    });
    dialogue->patienter = [this](std::chrono::milliseconds duree) -> QCoro::Task<> {
      attentes.append(duree);
      co_await QCoro::sleepFor(10ms);
    };
    QCoro::connect(DialogueOrvane::attendre(dialogue), hote, [this](std::optional<bool> r) { resultat = r; });
    return dialogue;
  }

  QStringList statuts;
  QStringList travaux;  // what an update would wait for, at each step
  QList<double> progressions;
  // Filled by the upload alone and by the dialogue alike.
  QList<std::chrono::milliseconds> attentes;
  QStringList groupes;
  // The outer optional stays empty while the dialogue is open; the inner one is the answer it
  // closed with. This tells "still open" from "closed without an answer".
  std::optional<std::optional<bool>> resultat;
};

// With chunks of 4 MiB, 10 MiB leaves as 4 + 4 + 2. The statuses give the amount sent before each
// chunk, hence 0.0, 4.0 and 8.0 but no 10.0: the check on the server comes next.
TEST_F(PublicationService, DixMioPartentEnTroisMorceauxPuisLaVersionEstProposee) {
  seConnecter();
  const QString chemin = fichier(QStringLiteral("setup-2.4.10.run"), 10 * kMio);
  publier(chemin, QStringLiteral("2.4.10"), 12, QStringLiteral("linux"));
  EXPECT_EQ(statuts, (QStringList{QStringLiteral("Calcul de l'empreinte…"), QStringLiteral("Envoi : 0.0 / 10.0 Mo"),
                                  QStringLiteral("Envoi : 4.0 / 10.0 Mo"), QStringLiteral("Envoi : 8.0 / 10.0 Mo"),
                                  QStringLiteral("Vérification sur le serveur…")}));
  EXPECT_EQ(progressions.last(), 1.0);
  EXPECT_TRUE(std::is_sorted(progressions.begin(), progressions.end()));
  // At every step the upload is declared as work in progress, which holds back an update; the next
  // line checks that the declaration is gone once it is over.
  EXPECT_EQ(travaux, QStringList(progressions.size(), QStringLiteral("l'envoi de la version en cours")));
  EXPECT_EQ(TravauxEnCours::enCours(), QString());
  EXPECT_EQ(morceaux(), (QList<Morceau>{{"0", 4 * kMio}, {"1", 4 * kMio}, {"2", 2 * kMio}}));
  // Waits belong to retries, and nothing failed here.
  EXPECT_TRUE(attentes.isEmpty());
  // The file's own name, never its path.
  EXPECT_EQ(service.dernierCorps(QStringLiteral("version_debut")),
            QStringLiteral(R"({"plateforme":"linux","version":"2.4.10","build":12,"nom_fichier":"setup-2.4.10.run",)"
                           R"("taille":10485760,"notes":"Plus rapide."})"));
  const QString sha256 = empreinte(chemin);
  // The digest goes with the closing request, so the service can compare it with the bytes it
  // received.
  EXPECT_TRUE(service.dernierCorps(QStringLiteral("version_fin")).contains(QStringLiteral("\"sha256\":\"") + sha256 + u'"'));
  const QJsonObject fin = service.derniere(QStringLiteral("version_fin"));
  EXPECT_EQ(fin.value(QStringLiteral("chemin")).toString(), QStringLiteral("/orvane/api/admin.php"));

  // The update checker of an older build of this platform is offered it, with the same digest; a
  // Windows build is not.
  QString plateforme = MachineOrvane::kPlateforme;
  // The checker gets its three inputs from lambdas: the real API for reading, and a chosen
  // platform and build, so one session plays both the publisher and an installed application.
  MiseAJourOrvane::Dependances d;
  d.lire = [this](QString cheminLu) -> QCoro::Task<QJsonObject> { co_return co_await session->api()->lire(cheminLu); };
  // Holds `plateforme` by reference: assigning it further down changes what the same checker asks
  // for.
  d.plateforme = [&plateforme] { return plateforme; };
  // Must stay below the published build 12, or there would be nothing newer to offer.
  d.buildLocal = [] { return 5; };
  MiseAJourOrvane maj(std::move(d));
  const std::optional<VersionDistante> distante = resoudre(maj._interroger());
  ASSERT_TRUE(distante.has_value());
  EXPECT_EQ(distante->version, QStringLiteral("2.4.10"));
  EXPECT_EQ(distante->build, 12);
  EXPECT_EQ(distante->taille, 10 * kMio);
  EXPECT_EQ(distante->sha256, sha256);
  EXPECT_TRUE(distante->url.endsWith(QStringLiteral("/setup-2.4.10.run")));
  // The published version is for linux, so the same question asked for windows finds nothing.
  plateforme = QStringLiteral("windows");
  EXPECT_FALSE(resoudre(maj._interroger()).has_value());
}

// Zero bytes make zero chunks: the upload goes from the opening request to the closing one, with
// no "Envoi" status in between, and the service still records a version of size 0.
TEST_F(PublicationService, UnFichierVideVaDroitALaFin) {
  seConnecter();
  publier(fichier(QStringLiteral("vide.exe"), 0), QStringLiteral("1.0.0"), 3);
  EXPECT_TRUE(morceaux().isEmpty());
  EXPECT_EQ(service.nombre(QStringLiteral("version_fin")), 1);
  EXPECT_EQ(statuts, (QStringList{QStringLiteral("Calcul de l'empreinte…"), QStringLiteral("Vérification sur le serveur…")}));
  const QJsonArray versions = service.donnees().value(QStringLiteral("versions")).toArray();
  ASSERT_EQ(versions.size(), 1);
  EXPECT_EQ(versions[0].toObject().value(QStringLiteral("taille")).toInteger(), 0);
}

TEST_F(PublicationService, UnMorceauCoupeDeuxFoisEstRenvoyeEtLEnvoiContinue) {
  seConnecter();
  const QString chemin = fichier(QStringLiteral("setup-3.0.0.exe"), 9 * kMio);
  // Two cuts on chunk 1 mean three attempts at it: two fail, the third passes.
  couperMorceau(1, 2);
  publier(chemin, QStringLiteral("3.0.0"), 20);
  // The wait doubles from one retry to the next, 2 s and then 4 s.
  EXPECT_EQ(attentes, (QList<std::chrono::milliseconds>{2000ms, 4000ms}));
  // 9 MiB is 4 + 4 + 1. Chunk 0 is not sent again after the failures of chunk 1: the upload
  // resumes at the chunk that failed.
  EXPECT_EQ(morceaux(), (QList<Morceau>{{"0", 4 * kMio}, {"1", 4 * kMio}, {"1", 4 * kMio}, {"1", 4 * kMio}, {"2", kMio}}));
  // The service kept one copy of each chunk: what it published is the file.
  const QJsonArray versions = service.donnees().value(QStringLiteral("versions")).toArray();
  ASSERT_EQ(versions.size(), 1);
  EXPECT_EQ(versions[0].toObject().value(QStringLiteral("sha256")).toString(), empreinte(chemin));
  EXPECT_EQ(versions[0].toObject().value(QStringLiteral("taille")).toInteger(), 9 * kMio);
}

TEST_F(PublicationService, LeServiceGardeUnMorceauParIndex) {
  seConnecter();
  // 1000 bytes of one letter and 500 of another, so that the two chunks differ in both size and
  // content, and putting them together in the wrong order gives another digest.
  const QByteArray octets = QByteArray(1000, 'a') + QByteArray(500, 'b');
  // Talks to the API directly, because the upload code sends its chunks in order and would not
  // produce this sequence.
  ApiOrvane& api = *session->api();
  const QJsonObject debut = resoudre(api.appeler(
      QStringLiteral("admin.php"), QStringLiteral("version_debut"),
      {{QStringLiteral("plateforme"), QStringLiteral("android")}, {QStringLiteral("version"), QStringLiteral("1.0.1")},
       {QStringLiteral("build"), 2}, {QStringLiteral("nom_fichier"), QStringLiteral("o.apk")},
       {QStringLiteral("taille"), octets.size()}, {QStringLiteral("notes"), QString()}}));
  // The service names the upload in its first reply; the chunks and the closing request must carry
  // that name.
  const QString id = debut.value(QStringLiteral("envoi_id")).toString();
  // Chunk 0 twice (a reply lost, the chunk sent again), chunk 1 once, in any order.
  for (const auto& [index, morceau] : {std::pair{"1", octets.mid(1000)}, std::pair{"0", octets.left(1000)},
                                       std::pair{"0", octets.left(1000)}}) {
    resoudre(api.envoyerMorceau({{QStringLiteral("envoi_id"), id}, {QStringLiteral("index"), QString::fromLatin1(index)}}, morceau));
  }
  const QJsonObject envoi = service.donnees().value(QStringLiteral("envois")).toObject().value(id).toObject();
  // Three requests but two chunks kept: the second copy of chunk 0 took the place of the first.
  EXPECT_EQ(envoi.value(QStringLiteral("morceaux")).toArray().size(), 2);
  resoudre(api.appeler(QStringLiteral("admin.php"), QStringLiteral("version_fin"),
                       {{QStringLiteral("envoi_id"), id},
                        {QStringLiteral("sha256"),
                         QString::fromLatin1(QCryptographicHash::hash(octets, QCryptographicHash::Sha256).toHex())}}));
  // The digest sent is that of the bytes in their right order, although chunk 1 came first. The
  // version is published, so the service assembled the chunks by index and not by arrival.
  EXPECT_EQ(service.donnees().value(QStringLiteral("versions")).toArray().size(), 1);
}

TEST_F(PublicationService, LeFormulaireDuDialogue) {
  seConnecter();
  // One and a half MiB, to have a decimal other than zero in the button's text.
  const QString chemin = fichier(QStringLiteral("setup-2.4.10.exe"), 3 * kMio / 2);
  DialoguePublication* dialogue = ouvrirDialogue(chemin);
  EXPECT_EQ(dialogue->boutonFichier()->text(), QStringLiteral("Choisir le fichier (.exe, .msi)"));
  EXPECT_EQ(dialogue->fermer()->text(), QStringLiteral("Fermer"));

  // Nothing chosen: the check of the form, nothing sent.
  resoudre(dialogue->_envoyer());
  EXPECT_EQ(dialogue->erreur()->texte(), QStringLiteral("Choisissez le fichier, et indiquez la version et le numéro de build."));
  EXPECT_EQ(service.nombre(QStringLiteral("version_debut")), 0);

  // The version comes from the file's name while the field is empty.
  QTest::mouseClick(dialogue->boutonFichier(), Qt::LeftButton);
  // Windows is the platform the dialogue starts on, and the chooser receives its extensions as the
  // filter.
  EXPECT_EQ(groupes, QStringList{QStringLiteral("windows (*.exe *.msi)")});
  EXPECT_EQ(dialogue->version()->saisie()->text(), QStringLiteral("2.4.10"));
  EXPECT_EQ(dialogue->boutonFichier()->text(), QStringLiteral("setup-2.4.10.exe · 1.5 Mo"));
  // isVisibleTo() asks about the message relative to the dialogue, so the answer does not depend
  // on the window being on screen.
  EXPECT_FALSE(dialogue->erreur()->isVisibleTo(dialogue));
  // Choosing the same file again must not replace a version that is already in the field, even
  // when the name says otherwise.
  dialogue->version()->saisie()->setText(QStringLiteral("9.9.9"));
  QTest::mouseClick(dialogue->boutonFichier(), Qt::LeftButton);
  EXPECT_EQ(dialogue->version()->saisie()->text(), QStringLiteral("9.9.9"));

  // Digits only in the build; an empty build fails the check.
  QTest::keyClicks(dialogue->build()->saisie(), QStringLiteral("a1b2"));
  EXPECT_EQ(dialogue->build()->saisie()->text(), QStringLiteral("12"));
  // The file and the version are still filled in here, so the empty build is the only reason for
  // the refusal.
  dialogue->build()->saisie()->clear();
  resoudre(dialogue->_envoyer());
  EXPECT_TRUE(dialogue->erreur()->isVisibleTo(dialogue));
  EXPECT_EQ(service.nombre(QStringLiteral("version_debut")), 0);

  // Another platform drops the file.
  QTest::mouseClick(dialogue->plateformes()->segments()[2], Qt::LeftButton);
  EXPECT_EQ(dialogue->plateforme(), QStringLiteral("android"));
  EXPECT_TRUE(dialogue->fichier().isEmpty());
  EXPECT_EQ(dialogue->boutonFichier()->text(), QStringLiteral("Choisir le fichier (.apk, .aab)"));
  QTest::mouseClick(dialogue->plateformes()->segments()[1], Qt::LeftButton);
  EXPECT_EQ(dialogue->boutonFichier()->text(), QStringLiteral("Choisir le fichier (.dmg, .pkg, .zip)"));
  QTest::mouseClick(dialogue->plateformes()->segments()[3], Qt::LeftButton);
  EXPECT_EQ(dialogue->plateforme(), QStringLiteral("linux"));
  EXPECT_EQ(dialogue->boutonFichier()->text(), QStringLiteral("Choisir le fichier (.AppImage, .run)"));
  // The chooser is opened again to see that its filter follows the platform now selected.
  QTest::mouseClick(dialogue->boutonFichier(), Qt::LeftButton);
  EXPECT_EQ(groupes.last(), QStringLiteral("linux (*.AppImage *.run)"));

  // "Fermer" closes with false.
  QTest::mouseClick(dialogue->fermer(), Qt::LeftButton);
  // The result arrives through a coroutine, so it may not be there when the click returns.
  ASSERT_TRUE(attendre([&] { return resultat.has_value(); }));
  EXPECT_EQ(*resultat, std::optional<bool>(false));
}

// The message of a form left empty has its own room under the fields, in both palettes.
TEST_F(PublicationService, LErreurDuFormulaireAUnePlaceASoi) {
  seConnecter();
  for (const bool clair : {false, true}) {
    SCOPED_TRACE(clair ? "light" : "dark");
    orvane_ui_test::poserTheme(clair);
    // Left from the first round, the old result would make the wait at the end of the second one
    // pass at once.
    resultat.reset();
    DialoguePublication* dialogue = ouvrirDialogue();
    ASSERT_TRUE(attendre([&] { return dialogue->isVisible(); }));
    QTest::mouseClick(dialogue->publier(), Qt::LeftButton);
    ASSERT_TRUE(attendre([&] { return dialogue->erreur()->isVisible(); }));
    // Showing the message changes the layout; pending events are handled first so that the
    // geometry measured below is the final one.
    QCoreApplication::processEvents();
    const QRect erreur = dialogue->erreur()->geometry();
    // All its lines at the width it is given.
    EXPECT_GE(erreur.height(), dialogue->erreur()->heightForWidth(erreur.width()));
    const QWidget* champs[] = {dialogue->plateformes(), dialogue->boutonFichier(), dialogue->version(), dialogue->build(),
                               dialogue->notes(), dialogue->fermer(), dialogue->publier()};
    for (const QWidget* champ : champs) {
      // A widget's own geometry is relative to its parent, and a field may sit inside a row.
      // mapTo() brings them all to the dialogue's coordinates before the comparison.
      const QRect ou(champ->mapTo(dialogue, QPoint(0, 0)), champ->size());
      EXPECT_FALSE(ou.intersects(erreur)) << champ->objectName().toStdString();
    }
    // Together with the next check, this places the message between the notes and the buttons.
    EXPECT_GT(erreur.top(), dialogue->notes()->geometry().bottom());
    EXPECT_LE(erreur.bottom(), dialogue->fermer()->mapTo(dialogue, QPoint(0, 0)).y());
    const QString chemin = QDir(QStringLiteral(ORVANE_SCREENSHOTS_DIR))
                               .filePath(clair ? QStringLiteral("publication_erreur_clair.png")
                                               : QStringLiteral("publication_erreur_sombre.png"));
    // Saving an image does not create missing directories.
    QDir().mkpath(QFileInfo(chemin).path());
    EXPECT_TRUE(dialogue->grab().save(chemin)) << chemin.toStdString();
    // Closes this dialogue and waits for its result, so the next round starts with a single one.
    QTest::mouseClick(dialogue->fermer(), Qt::LeftButton);
    ASSERT_TRUE(attendre([&] { return resultat.has_value(); }));
  }
  // The theme is not part of the fixture, so the dark one is put back for the tests that follow.
  orvane_ui_test::poserTheme(false);
}

TEST_F(PublicationService, TroisCoupuresMontrentLErreurEtGardentLeFormulaire) {
  seConnecter();
  DialoguePublication* dialogue = ouvrirDialogue(fichier(QStringLiteral("setup-2.5.0.exe"), 5 * kMio));
  QTest::mouseClick(dialogue->boutonFichier(), Qt::LeftButton);
  dialogue->build()->saisie()->setText(QStringLiteral("30"));
  // The spaces around the notes are there to be trimmed, as the body of the opening request shows
  // further down.
  dialogue->notes()->setPlainText(QStringLiteral("  Nouveautés.  "));
  // Three cuts use up all the attempts at chunk 0: the first, one after 2 s and one after 4 s.
  couperMorceau(0, 3);
  QTest::mouseClick(dialogue->publier(), Qt::LeftButton);
  // Checked right after the click, with no wait: the form must be locked before control returns to
  // the event loop, or a second click could start another upload.
  EXPECT_TRUE(dialogue->envoiEnCours());
  EXPECT_FALSE(dialogue->publier()->isEnabled());
  EXPECT_FALSE(dialogue->version()->saisie()->isEnabled());
  EXPECT_FALSE(dialogue->plateformes()->isEnabled());
  EXPECT_FALSE(dialogue->boutonFichier()->isEnabled());
  EXPECT_EQ(dialogue->fermer()->text(), QStringLiteral("Annuler l'envoi"));
  ASSERT_TRUE(attendre([&] { return !dialogue->envoiEnCours(); }));
  EXPECT_EQ(dialogue->erreur()->texte(), QStringLiteral("Envoi interrompu : connexion perdue."));
  EXPECT_EQ(attentes, (QList<std::chrono::milliseconds>{2000ms, 4000ms}));
  // All three requests are for chunk 0. The remaining 1 MiB of the file is not sent, and neither
  // is the closing request.
  EXPECT_EQ(morceaux().size(), 3);
  EXPECT_EQ(service.nombre(QStringLiteral("version_fin")), 0);
  EXPECT_TRUE(service.dernierCorps(QStringLiteral("version_debut")).contains(QStringLiteral(R"("notes":"Nouveautés.")")));
  // The form is as it was, and usable again.
  EXPECT_EQ(dialogue->version()->saisie()->text(), QStringLiteral("2.5.0"));
  EXPECT_EQ(dialogue->build()->saisie()->text(), QStringLiteral("30"));
  EXPECT_EQ(dialogue->boutonFichier()->text(), QStringLiteral("setup-2.5.0.exe · 5.0 Mo"));
  EXPECT_TRUE(dialogue->version()->saisie()->isEnabled());
  EXPECT_TRUE(dialogue->plateformes()->isEnabled());
  EXPECT_TRUE(dialogue->publier()->isEnabled());
  EXPECT_FALSE(dialogue->barre()->isVisibleTo(dialogue));
  EXPECT_EQ(dialogue->fermer()->text(), QStringLiteral("Fermer"));
  // Still empty: a failed upload leaves the dialogue open for another try.
  EXPECT_FALSE(resultat.has_value());
}

TEST_F(PublicationService, AnnulerPrendEffetAvantLeMorceauSuivant) {
  seConnecter();
  DialoguePublication* dialogue = ouvrirDialogue(fichier(QStringLiteral("setup-2.6.0.exe"), 10 * kMio));
  QTest::mouseClick(dialogue->boutonFichier(), Qt::LeftButton);
  dialogue->build()->saisie()->setText(QStringLiteral("31"));
  // The slow reply keeps the first chunk on its way long enough for the clicks and keys below to
  // happen during the upload.
  service.consigne(QJsonObject{{QStringLiteral("fichier"), QStringLiteral("admin.php")},
                               {QStringLiteral("action"), QStringLiteral("version_morceau")},
                               {QStringLiteral("retard_ms"), 2000}});
  QTest::mouseClick(dialogue->publier(), Qt::LeftButton);
  // This status announces the first chunk, so waiting for it puts the cancellation in the middle
  // of the sending and not in the digest step.
  ASSERT_TRUE(attendre([&] { return dialogue->statut()->text() == QStringLiteral("Envoi : 0.0 / 10.0 Mo"); }));
  // Neither Esc nor the window's close dismiss it while it sends.
  QTest::keyClick(dialogue, Qt::Key_Escape);
  dialogue->close();
  EXPECT_TRUE(dialogue->isVisible());
  // During an upload this button asks for a stop and does not close. The request in progress is
  // allowed to finish, so the dialogue still reports that it is sending just after the click.
  QTest::mouseClick(dialogue->fermer(), Qt::LeftButton);
  EXPECT_EQ(dialogue->fermer()->text(), QStringLiteral("Annuler l'envoi"));
  EXPECT_TRUE(dialogue->envoiEnCours());
  ASSERT_TRUE(attendre([&] { return !dialogue->envoiEnCours(); }));
  EXPECT_EQ(dialogue->erreur()->texte(), QStringLiteral("Envoi annulé."));
  // One chunk out of three: the stop is noticed between two chunks, before the second is sent.
  EXPECT_EQ(morceaux().size(), 1);
  EXPECT_EQ(service.nombre(QStringLiteral("version_fin")), 0);
  EXPECT_EQ(dialogue->version()->saisie()->text(), QStringLiteral("2.6.0"));
  EXPECT_EQ(dialogue->build()->saisie()->text(), QStringLiteral("31"));
  // Cancelling ends the upload but not the dialogue; the version and the build are kept for a new
  // attempt.
  EXPECT_TRUE(dialogue->isVisible());
}

TEST_F(PublicationService, UnFichierQuiChangePendantLEnvoiEchoueProprement) {
  seConnecter();
  // Two chunks, 4 + 2 MiB: the second is the one that will be found too short.
  const QString chemin = fichier(QStringLiteral("setup-2.7.0.exe"), 6 * kMio);
  DialoguePublication* dialogue = ouvrirDialogue(chemin);
  QTest::mouseClick(dialogue->boutonFichier(), Qt::LeftButton);
  dialogue->build()->saisie()->setText(QStringLiteral("32"));
  // The first chunk is slow; meanwhile the file is cut short. The wait leaves the test, which polls the
  // service, time to do so before the next chunk is read even under a sanitizer on a busy machine.
  service.consigne(QJsonObject{{QStringLiteral("fichier"), QStringLiteral("admin.php")},
                               {QStringLiteral("action"), QStringLiteral("version_morceau")},
                               {QStringLiteral("retard_ms"), 2000}});
  QTest::mouseClick(dialogue->publier(), Qt::LeftButton);
  // Once the service has counted the request, chunk 0 has been read, so the cut below can only
  // affect chunk 1.
  ASSERT_TRUE(attendre([&] { return service.nombre(QStringLiteral("version_morceau")) == 1; }));
  // At 5 MiB the second chunk has 1 MiB left where 2 were announced. The upload stops there
  // instead of sending a file that no longer has the size given at the start.
  QFile::resize(chemin, 5 * kMio);
  ASSERT_TRUE(attendre([&] { return !dialogue->envoiEnCours(); }));
  EXPECT_EQ(dialogue->erreur()->texte(), QStringLiteral("Le fichier a changé pendant l'envoi. Recommencez la publication."));
  EXPECT_EQ(service.nombre(QStringLiteral("version_fin")), 0);

  // A file gone before sending cannot be read.
  QFile::remove(chemin);
  QTest::mouseClick(dialogue->publier(), Qt::LeftButton);
  ASSERT_TRUE(attendre([&] { return !dialogue->envoiEnCours() && dialogue->erreur()->isVisibleTo(dialogue); }));
  // Only the beginning is compared, which leaves the reason after the colon free to vary.
  EXPECT_TRUE(dialogue->erreur()->texte().startsWith(QStringLiteral("Lecture du fichier impossible : ")));
}

TEST_F(PublicationService, UnRefusDeLaVerificationEstMontre) {
  seConnecter();
  DialoguePublication* dialogue = ouvrirDialogue(fichier(QStringLiteral("setup-2.8.0.exe"), kMio));
  QTest::mouseClick(dialogue->boutonFichier(), Qt::LeftButton);
  dialogue->build()->saisie()->setText(QStringLiteral("33"));
  // The refusal comes with HTTP status 200 and "ok" at false: the failure is in the body, and its
  // message is what the user must read, word for word.
  service.consigne(QJsonObject{{QStringLiteral("fichier"), QStringLiteral("admin.php")},
                               {QStringLiteral("action"), QStringLiteral("version_fin")},
                               {QStringLiteral("statut"), 200},
                               {QStringLiteral("corps_json"),
                                QJsonObject{{QStringLiteral("ok"), false},
                                            {QStringLiteral("erreur"), QStringLiteral("empreinte")},
                                            {QStringLiteral("message"), QStringLiteral("L'empreinte du fichier reçu ne correspond pas.")}}}});
  QTest::mouseClick(dialogue->publier(), Qt::LeftButton);
  // Both conditions are needed: the request is counted while the dialogue may still be waiting for
  // the reply.
  ASSERT_TRUE(attendre([&] { return service.nombre(QStringLiteral("version_fin")) == 1 && !dialogue->envoiEnCours(); }));
  EXPECT_EQ(dialogue->erreur()->texte(), QStringLiteral("L'empreinte du fichier reçu ne correspond pas."));
  EXPECT_EQ(dialogue->version()->saisie()->text(), QStringLiteral("2.8.0"));
  EXPECT_FALSE(resultat.has_value());
  // The ready-made reply stood in for the real closing step, so the service published nothing.
  EXPECT_TRUE(service.donnees().value(QStringLiteral("versions")).toArray().isEmpty());
}

// The titles the list shows now: those of a content it replaced may wait for their deletion.
QStringList titres(const Versions& versions) {
  QStringList liste;
  const QWidget* contenu = versions.chargeur()->contenu();
  // Without content the list is empty, so a comparison fails with a readable message instead of a
  // crash.
  if (contenu == nullptr) return liste;
  for (auto* t : contenu->findChildren<ThemedText*>(QStringLiteral("titreVersion"))) liste.append(t->text());
  return liste;
}

TEST_F(PublicationService, LOngletDesVersionsPublieRetireEtSeRecharge) {
  seConnecter();
  const QString chemin = fichier(QStringLiteral("setup-2.4.10.exe"), 5 * kMio);
  auto* ecran = pousser(std::make_unique<AdminScreen>(session.get()));
  Versions* versions = ecran->versions();
  // Set before the button is clicked, so the dialogue that opens gets this path and no system
  // window.
  versions->selecteur = [chemin](QWidget*, const QString&) { return chemin; };
  // The button belongs to the third tab and must stay hidden while another one is in front.
  EXPECT_FALSE(versions->boutonPublier()->isVisible());
  ecran->onglets()->setCurrentIndex(2);
  EXPECT_TRUE(versions->boutonPublier()->isVisible());
  // The list loads in the background; its content can be searched once the loader is ready.
  ASSERT_TRUE(attendre([&] { return versions->chargeur()->etat() == Chargeur::Etat::pret; }));
  EXPECT_NE(versions->chargeur()->contenu()->findChild<ThemedText*>(QStringLiteral("aucuneVersion")), nullptr);

  DialoguePublication* dialogue = nullptr;
  // The tab creates the dialogue itself, and this signal is how the test gets hold of it. It is
  // emitted during the click, hence the check with no wait just after.
  QObject::connect(versions, &Versions::dialogueOuvert, [&](DialoguePublication* d) { dialogue = d; });
  QTest::mouseClick(versions->boutonPublier(), Qt::LeftButton);
  ASSERT_NE(dialogue, nullptr);
  // Also fills in the version, taken from the name setup-2.4.10.exe, so the test only has to give
  // the build and the notes.
  dialogue->_choisir();
  dialogue->build()->saisie()->setText(QStringLiteral("12"));
  dialogue->notes()->setPlainText(QStringLiteral("Exports plus rapides."));
  QTest::mouseClick(dialogue->publier(), Qt::LeftButton);
  // The reload is counted as well as the state, because the loader was already ready before the
  // publication and would satisfy the second condition alone.
  ASSERT_TRUE(attendre([&] { return versions->rechargements() == 1 && versions->chargeur()->etat() == Chargeur::Etat::pret; }));
  EXPECT_EQ(titres(*versions), QStringList{QStringLiteral("windows · 2.4.10 (build 12)")});
  auto* sousTitre = versions->chargeur()->contenu()->findChild<ThemedText*>(QStringLiteral("sousTitreVersion"));
  ASSERT_NE(sousTitre, nullptr);
  // The text ends with the date of publication, which changes from run to run, so the comparison
  // stops before it.
  EXPECT_TRUE(sousTitre->text().startsWith(QStringLiteral("setup-2.4.10.exe · 5.0 Mo · 0 téléchargement(s) · ")));
  auto* notes = versions->chargeur()->contenu()->findChild<ThemedText*>(QStringLiteral("notesVersion"));
  ASSERT_NE(notes, nullptr);
  EXPECT_EQ(notes->text(), QStringLiteral("Exports plus rapides."));

  // "Retirer" asks, then the list shows the version withdrawn, without the button.
  auto* retirer = versions->chargeur()->contenu()->findChild<QAbstractButton*>(QStringLiteral("retirer"));
  ASSERT_NE(retirer, nullptr);
  QTest::mouseClick(retirer, Qt::LeftButton);
  // `this->` is needed because the local variable `dialogue` hides the fixture's method of the
  // same name.
  DialogueOrvane* question = this->dialogue(QStringLiteral("confirmationAdmin"));
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->findChild<ThemedText*>(QStringLiteral("titreDialogue"))->text(), QStringLiteral("Retirer cette version ?"));
  QTest::mouseClick(question->findChild<QAbstractButton*>(QStringLiteral("oui")), Qt::LeftButton);
  // The list is asked for three times: on opening the tab, after the publication and after the
  // withdrawal. Waiting for the third avoids reading the list from before the withdrawal.
  ASSERT_TRUE(attendre([&] { return service.nombre(QStringLiteral("versions")) == 3 && versions->chargeur()->etat() == Chargeur::Etat::pret; }));
  EXPECT_EQ(service.dernierCorps(QStringLiteral("version_retirer")), QStringLiteral(R"({"id":1})"));
  EXPECT_EQ(titres(*versions), QStringList{QStringLiteral("windows · 2.4.10 (build 12) · retirée")});
  // Searched in the content loaded last, where the withdrawn version is still listed but offers no
  // second withdrawal.
  EXPECT_EQ(versions->chargeur()->contenu()->findChild<QAbstractButton*>(QStringLiteral("retirer")), nullptr);
}

TEST_F(PublicationService, LesLignesDeVersionsSelonLeDrapeauActif) {
  seConnecter();
  QJsonArray lignes;
  // The first three values count as active and the other four as withdrawn, the text "true" among
  // them.
  const QJsonValue actifs[] = {true, QStringLiteral("1"), 1, false, QStringLiteral("true"), 0, QJsonValue()};
  for (int i = 0; i < 7; ++i) {
    QJsonObject ligne{{QStringLiteral("id"), i + 1}, {QStringLiteral("plateforme"), QStringLiteral("macos")},
                      {QStringLiteral("version"), QStringLiteral("1.0.%1").arg(i)}, {QStringLiteral("build"), i + 1},
                      {QStringLiteral("fichier"), QStringLiteral("o.dmg")}, {QStringLiteral("taille"), 1572864}};
    // The last value is null and is not inserted, so the seventh line tests a flag that is absent
    // rather than one that is null.
    if (!actifs[i].isNull()) ligne.insert(QStringLiteral("actif"), actifs[i]);
    lignes.append(ligne);
  }
  // "lignes" stands in for "versions".
  service.consigne(QJsonObject{{QStringLiteral("fichier"), QStringLiteral("admin.php")},
                               {QStringLiteral("action"), QStringLiteral("versions")},
                               {QStringLiteral("statut"), 200},
                               {QStringLiteral("corps_json"), QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("lignes"), lignes}}}});
  // The tab is pushed by itself, without the screen around it, and after the reply was prepared,
  // so its first load receives these lines.
  auto* versions = pousser(std::make_unique<Versions>(*session->api()));
  ASSERT_TRUE(attendre([&] { return versions->chargeur()->etat() == Chargeur::Etat::pret; }));
  const QStringList attendus{QStringLiteral("macos · 1.0.0 (build 1)"), QStringLiteral("macos · 1.0.1 (build 2)"),
                             QStringLiteral("macos · 1.0.2 (build 3)"), QStringLiteral("macos · 1.0.3 (build 4) · retirée"),
                             QStringLiteral("macos · 1.0.4 (build 5) · retirée"), QStringLiteral("macos · 1.0.5 (build 6) · retirée"),
                             QStringLiteral("macos · 1.0.6 (build 7) · retirée")};
  EXPECT_EQ(titres(*versions), attendus);
  // One button for each active line, the first three.
  EXPECT_EQ(versions->chargeur()->contenu()->findChildren<QAbstractButton*>(QStringLiteral("retirer")).size(), 3);
  // 1572864 bytes are 1.5 MiB. The line has neither a download count nor a date, which show as 0
  // and a dash.
  EXPECT_EQ(Versions::sousTitre(lignes[0].toObject()), QStringLiteral("o.dmg · 1.5 Mo · 0 téléchargement(s) · -"));
  EXPECT_TRUE(versions->chargeur()->contenu()->findChildren<ThemedText*>(QStringLiteral("notesVersion")).isEmpty());

  // A refused withdrawal says so and leaves the list.
  service.consigne(QJsonObject{{QStringLiteral("fichier"), QStringLiteral("admin.php")},
                               {QStringLiteral("action"), QStringLiteral("version_retirer")},
                               {QStringLiteral("statut"), 200},
                               {QStringLiteral("corps_json"), QJsonObject{{QStringLiteral("ok"), false},
                                                                          {QStringLiteral("message"), QStringLiteral("Version introuvable.")}}}});
  // findChild() gives one of the three buttons; which one does not matter, since the reply is the
  // same refusal.
  QTest::mouseClick(versions->chargeur()->contenu()->findChild<QAbstractButton*>(QStringLiteral("retirer")), Qt::LeftButton);
  DialogueOrvane* question = dialogue(QStringLiteral("confirmationAdmin"));
  ASSERT_NE(question, nullptr);
  QTest::mouseClick(question->findChild<QAbstractButton*>(QStringLiteral("oui")), Qt::LeftButton);
  DialogueOrvane* message = dialogue(QStringLiteral("messageAdmin"));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->findChild<ThemedText*>(QStringLiteral("titreDialogue"))->text(), QStringLiteral("Refusé"));
  EXPECT_EQ(message->findChild<TexteSelectionnable*>(QStringLiteral("texteMessage"))->texte(), QStringLiteral("Version introuvable."));
  // Still the single request of the first load: a refusal does not reload the list, and the titles
  // below are unchanged.
  EXPECT_EQ(service.nombre(QStringLiteral("versions")), 1);
  EXPECT_EQ(titres(*versions), attendus);
  QTest::mouseClick(message->findChild<QAbstractButton*>(QStringLiteral("fermer")), Qt::LeftButton);
}

}  // namespace
