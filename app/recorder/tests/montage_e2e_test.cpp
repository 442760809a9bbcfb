// The road a user takes from a take to an edited video, over the real capture plugin and the real
// FFmpeg on a real X display: a take of three seconds, "Monter cette vidéo", the clip split at one
// second and its first part deleted, a text "Bonjour" added, the export at 720p; then the project is
// found on the editor's home and reopens with the same clips.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <app/editeur/ecrans/accueil_montage.h>
#include <app/editeur/ecrans/barres_editeur.h>
#include <app/editeur/ecrans/commun_montage.h>
#include <app/apparence/controles/chip_choice.h>
#include <app/apparence/controles/choice_button.h>
#include <app/apparence/controles/segmented.h>
#include <app/editeur/controleur/controleur_montage.h>
#include <app/editeur/ecrans/dialogue_export.h>
#include <app/editeur/ecrans/editeur_montage.h>
#include <app/navigation/navigateur.h>
#include <app/editeur/ecrans/ouvrir_montage.h>
#include <app/recorder/record_button.h>
#include <app/recorder/recorder_screen.h>
#include "recorder_screen_fixture.h"
#include <app/recorder/recorder_screen_state.h>
#include <app/recorder/recorder_settings_view.h>
#include <app/recorder/recorder_widgets.h>
#include <app/test_support/ui_test_support.h>

namespace {

constexpr int kEtape = 30'000;
constexpr int kExport = 180'000;

double dureeDe(const QString& chemin) {
  QProcess ffprobe;
  ffprobe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                            QStringLiteral("format=duration"), QStringLiteral("-of"),
                                            QStringLiteral("default=noprint_wrappers=1:nokey=1"), chemin});
  if (!ffprobe.waitForFinished(30'000) || ffprobe.exitCode() != 0) return -1;
  return QString::fromUtf8(ffprobe.readAllStandardOutput()).trimmed().toDouble();
}

// One frame of a video at `t` seconds, scaled to `largeur` × `hauteur`.
QImage image(const QString& chemin, double t, int largeur, int hauteur, const QString& dossier) {
  const QString png = QDir(dossier).filePath(QStringLiteral("image-%1.png").arg(QFileInfo(chemin).baseName()));
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                          QStringLiteral("-ss"), QString::number(t), QStringLiteral("-i"), chemin,
                                          QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-vf"),
                                          QStringLiteral("scale=%1:%2").arg(largeur).arg(hauteur), png});
  if (!ffmpeg.waitForFinished(30'000) || ffmpeg.exitCode() != 0) return {};
  return QImage(png).convertToFormat(QImage::Format_RGB32);
}

// Pixels that differ clearly between two pictures of one size.
int pixelsDifferents(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QColor p = a.pixelColor(x, y);
      const QColor q = b.pixelColor(x, y);
      if (std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue()) > 150) ++n;
    }
  }
  return n;
}

class MontageEndToEnd : public recorder_testing::RecorderScreenFixture {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "no X display answers on DISPLAY";
    RecorderScreenFixture::SetUp();
  }

  void TearDown() override {
    delete page.data();
    // The screens' last operations (their final save among them) end before the engine goes.
    EXPECT_TRUE(QTest::qWaitFor([] { return tachesDetacheesEnCours() == 0; }, 20000)) << "operations still running";
    RecorderScreenFixture::TearDown();
  }

  static void cliquer(QAbstractButton* bouton) {
    ASSERT_NE(bouton, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bouton->isVisible() && bouton->isEnabled(); }, kEtape));
    QTest::mouseClick(bouton, Qt::LeftButton, {}, bouton->rect().center());
  }

  EditeurMontage* editeur() const { return racine ? qobject_cast<EditeurMontage*>(racine->pageCourante()) : nullptr; }

  QPointer<Navigateur> racine;
};

TEST_F(MontageEndToEnd, DeLaPriseALaVideoMontee) {
  // The tour would cover the screen: it was seen.
  QSettings().setValue(MemoireDecouverte::kCle, true);
  // The editor as the start-up gives it.
  DestinationsOrvane::Ouvertures ouvertures;
  ouvertures.montage = [](QWidget* depuis, QStringList videos, QHash<QString, QString> metadonnees) {
    return ouvrirMontage(depuis, std::move(videos), std::move(metadonnees));
  };
  orvane_ui_test::DestinationsDuTest destinations(std::move(ouvertures));
  auto premiere = std::make_unique<RecorderScreen>(nullptr);
  QPointer<RecorderScreen> ecran = premiere.get();
  racine = new Navigateur(std::move(premiere), &window);
  cleNavigateur.installer(racine);
  fill(racine.data(), {1280, 860});
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !ecran->state().loading(); }, kEtape));
  ASSERT_EQ(ecran->body(), RecorderScreen::Body::settings);
  cliquer(ecran->settings()->countdownChoice()->segments().at(0));
  cliquer(ecran->settings()->fpsChoice()->segments().at(0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ecran->state().countdownSeconds() == 0 && ecran->state().fps() == 30; }, kEtape));

  // A take of three seconds.
  cliquer(ecran->recordButton());
  ASSERT_TRUE(QTest::qWaitFor([&] { return ecran->state().state().isRecording && !ecran->state().busy(); }, kEtape));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ecran->state().state().elapsed >= std::chrono::microseconds(3'000'000); }, kEtape));
  cliquer(ecran->recordButton());
  ASSERT_TRUE(QTest::qWaitFor([&] { return ecran->body() == RecorderScreen::Body::take; }, kEtape));
  const RecordingResult prise = *ecran->state().take();

  // "Monter cette vidéo": the editor on a new project named after the take, which it imports.
  cliquer(ecran->editTakeButton());
  ASSERT_TRUE(QTest::qWaitFor([&] { return editeur() != nullptr; }, kEtape));
  EditeurMontage* e = editeur();
  ControleurMontage& c = e->controleur();
  EXPECT_EQ(c.projet().nom, QFileInfo(prise.videoPath).completeBaseName());
  ASSERT_TRUE(QTest::qWaitFor([&] { return c.projet().principale().elements.size() == 1 && e->importsEnCours() == 0; }, kEtape))
      << "the take was not imported";
  const Element& clip = *c.projet().principale().elements.front();
  EXPECT_EQ(clip.metadonnees, std::optional<QString>(prise.metadataPath));
  const double longueur = clip.duree;
  ASSERT_GT(longueur, 2.5);

  // Split at one second, then delete the first part with the keyboard.
  c.deplacerTete(1.0);
  e->setFocus();
  QTest::keyClick(e, Qt::Key_S);
  ASSERT_EQ(c.projet().principale().elements.size(), 2u);
  c.selectionner(c.projet().principale().elements.front()->id);
  QTest::keyClick(e, Qt::Key_Delete);
  ASSERT_EQ(c.projet().principale().elements.size(), 1u);
  EXPECT_NEAR(c.projet().principale().elements.front()->duree, longueur - 1.0, 0.05);
  EXPECT_NEAR(c.projet().principale().elements.front()->debut, 0, 1e-6);

  // A text "Bonjour" over the whole video.
  c.deplacerTete(0);
  c.ajouterTexte();
  ASSERT_TRUE(c.elementSelectionne() && c.elementSelectionne()->type == TypeElement::texte);
  const double fin = c.projet().principale().fin();
  c.reglerSelection([fin](Element& t) {
    t.texte->texte = QStringLiteral("Bonjour");
    t.texte->taille = 0.2;
    t.texte->couleur = 0xFFFF0000;
    t.debut = 0;
    t.duree = fin;
  });

  // The export at 720p into a folder of the test's.
  cliquer(e->barreHaut()->boutonExport());
  DialogueExport* dialogue = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    dialogue = e->findChild<DialogueExport*>();
    return dialogue && dialogue->isVisible();
  }, kEtape));
  QTemporaryDir sortie;
  dialogue->fixerDossier(sortie.path());
  auto* resolutions = dialogue->findChild<ChipChoice*>(QStringLiteral("resolutions"));
  cliquer(resolutions->chips().at(2));
  cliquer(dialogue->boutonExporter());
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialogue->phase() != DialogueExport::Phase::rendu; }, kExport));
  ASSERT_EQ(dialogue->phase(), DialogueExport::Phase::fini) << dialogue->message().toStdString();
  const ResultatRendu resultat = *dialogue->resultat();
  EXPECT_TRUE(resultat.chemin.startsWith(sortie.path()));
  EXPECT_EQ(resultat.hauteur, 720);
  EXPECT_NEAR(dureeDe(resultat.chemin), longueur - 1.0, 0.3);
  // The text is in the frames: the exported picture differs from the take's at the same moment.
  const QImage monte = image(resultat.chemin, 0.8, resultat.largeur, resultat.hauteur, sortie.path());
  const QImage source = image(prise.videoPath, 1.8, resultat.largeur, resultat.hauteur, sortie.path());
  ASSERT_FALSE(monte.isNull());
  ASSERT_FALSE(source.isNull());
  EXPECT_GT(pixelsDifferents(monte, source), 2000);
  cliquer(dialogue->findChild<QAbstractButton*>(QStringLiteral("termine")));

  // Back on the recorder; the project waits on the editor's home and reopens with its clips.
  const QString id = c.projet().id;
  const std::size_t clips = c.projet().tousLesElements().size();
  cliquer(e->barreHaut()->findChild<QAbstractButton*>(QStringLiteral("retour")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return racine->profondeur() == 1; }, kEtape));
  cliquer(ecran->backButton());
  ASSERT_TRUE(QTest::qWaitFor([&] { return ecran->body() == RecorderScreen::Body::settings; }, kEtape));
  cliquer(ecran->importAndEditButton());
  ASSERT_TRUE(QTest::qWaitFor([&] { return racine->profondeur() == 2; }, kEtape));
  auto* accueil = qobject_cast<AccueilMontage*>(racine->pageCourante());
  ASSERT_NE(accueil, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return accueil->charge(); }, kEtape));
  ASSERT_EQ(accueil->resumes().size(), 1);
  EXPECT_EQ(accueil->resumes().front().id, id);
  QTest::mouseClick(accueil->carte(id), Qt::LeftButton, {}, QPoint(20, 20));
  ASSERT_TRUE(QTest::qWaitFor([&] { return editeur() != nullptr; }, kEtape));
  EXPECT_EQ(editeur()->controleur().projet().tousLesElements().size(), clips);
  cliquer(editeur()->barreHaut()->findChild<QAbstractButton*>(QStringLiteral("retour")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return racine->profondeur() == 2; }, kEtape));
  QTest::mouseClick(racine->pageCourante()->findChild<QAbstractButton*>(QStringLiteral("retour")), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return racine->profondeur() == 1; }, kEtape));
  QTest::qWait(300);
}

}  // namespace
