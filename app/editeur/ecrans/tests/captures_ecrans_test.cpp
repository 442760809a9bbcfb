/*
 * Puts Qt widgets into chosen states and saves what they paint as PNG files, with the test
 * parameter choosing the theme and the file suffix together. A test sets the theme before it
 * builds any widget, fills an environment and a project, lets the event loop run so that layout
 * and asynchronous work settle, and only then grabs. The pictures are not compared with a
 * reference: the assertions check that a state was reached, that a file was written and, for
 * pop-ups, that the geometry and the line breaks hold.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTest>
#include <QDialog>
#include <QMenu>
#include <QPainter>
#include <QAbstractButton>

#include <app/editeur/ecrans/accueil_montage.h>
#include <app/editeur/ecrans/dialogue_export.h>
#include "ecrans_test_support.h"
#include <app/editeur/ecrans/editeur_montage.h>
#include <app/editeur/ecrans/environnement_montage.h>
#include <app/editeur/ffmpeg/erreur_montage.h>
#include <app/navigation/navigateur.h>
#include <app/test_support/ui_test_support.h>

using namespace orvane_ui_test;

// Pictures for a reviewer, written into the build folder: the editor's home, the editor with a
// project and its tour, and each phase of the export dialog, in both palettes.
namespace {

// The macro must expand to a string literal, because QStringLiteral builds its data at compile
// time.
const QString kDossier = QStringLiteral(ORVANE_SCREENSHOTS_DIR);

// ASSERT_TRUE returns from this helper only: a failed save fails the test, yet the caller goes on
// to its next picture.
void sauver(QWidget& w, const QString& nom) {
  QDir().mkpath(kDossier);
  // Pending show, layout and text changes are handled first, or the grab could hold the state
  // before the caller's last action.
  QCoreApplication::processEvents();
  ASSERT_TRUE(w.grab().toImage().save(QDir(kDossier).filePath(nom + QStringLiteral(".png"))));
}

class Captures : public ::testing::TestWithParam<bool> {
 protected:
  // The two runs write into the same folder, so without the suffix the second palette would
  // overwrite the first.
  QString suffixe() const { return GetParam() ? QStringLiteral("_clair") : QStringLiteral("_sombre"); }
};

TEST_P(Captures, AccueilEtEditeur) {
  poserTheme(GetParam());
  MondeMontage monde;
  for (const char* nom : {"Tutoriel montage", "Démo produit", "Réunion du lundi"}) {
    Projet p = projetAvecVideo(QString::fromUtf8(nom), QStringLiteral("/nulle/part/a.mp4"), 42);
    // Stored before the home page is built, so that its loading finds the three projects.
    QCoro::waitFor(monde.stockage().enregistrer(p));
  }
  Navigateur racine(std::make_unique<QWidget>());
  racine.resize(1280, 760);
  racine.show();
  auto page = std::make_unique<AccueilMontage>(monde.environnement());
  // Taken before the page is moved away. A QPointer turns null if the page is destroyed, which the
  // wait below tests before it calls charge().
  QPointer<AccueilMontage> accueil = page.get();
  // The task is held, not awaited, so the test can go on while the page is on screen.
  auto tache = racine.push(std::move(page));
  ASSERT_TRUE(patienter([&] { return accueil && accueil->charge(); }));
  QTest::qWait(50);
  sauver(racine, QStringLiteral("montage_accueil") + suffixe());

  EditeurMontage editeur(projetAvecVideo(QStringLiteral("Tutoriel montage"), QStringLiteral("/nulle/part/a.mp4"), 42),
                         {}, {}, monde.environnement());
  editeur.resize(1280, 760);
  editeur.show();
  QTest::qWait(50);
  sauver(editeur, QStringLiteral("montage_editeur") + suffixe());
  // Started on the editor already pictured, so the plain picture has to be taken first.
  editeur.demarrerDecouverte();
  QTest::qWait(50);
  sauver(editeur, QStringLiteral("montage_visite") + suffixe());
}

// Narrow windows with the panels the user shows: the one shown last stays when both cannot.
TEST_P(Captures, FenetresEtroites) {
  poserTheme(GetParam());
  MondeMontage monde;
  const struct {
    const char* nom;
    QSize taille;
    bool medias, proprietes;  // shown by the user, the properties last
  } cas[] = {
      {"460_medias", {460, 620}, true, false},
      {"460_proprietes", {460, 620}, false, true},
      {"520_medias_puis_proprietes", {520, 800}, true, true},
      {"700_medias", {700, 800}, true, false},
      {"900_medias_et_proprietes", {900, 800}, true, true},
  };
  // Each case gets a new editor, so the panels opened for one width do not carry over to the next.
  for (const auto& c : cas) {
    EditeurMontage editeur(projetAvecVideo(QStringLiteral("Tutoriel montage"), QStringLiteral("/nulle/part/a.mp4"), 42),
                           {}, {}, monde.environnement());
    // Comes before resize(), which clamps to the minimum size: the narrowest cases ask for exactly
    // 460x620.
    editeur.setMinimumSize(460, 620);
    editeur.resize(c.taille);
    editeur.show();
    QTest::qWait(30);
    // These calls toggle, so a panel that is already shown is left alone; calling anyway would
    // hide it. The left panel goes first, which makes the properties the last one shown when a
    // case wants both.
    if (c.medias && !editeur.disposition().medias) editeur.basculerPanneauGauche();
    if (c.proprietes && !editeur.disposition().proprietes) editeur.basculerPanneauDroit();
    QTest::qWait(30);
    sauver(editeur, QStringLiteral("montage_etroit_") + QString::fromLatin1(c.nom) + suffixe());
  }
}

// The window with a pop-up or a dialog drawn where it opened.
QImage avecFenetre(QWidget& fenetre, QWidget& dessus) {
  // grab() paints a widget and its children, not other top-level windows, so a menu or a dialog
  // has to be drawn onto the picture separately.
  QImage image = fenetre.grab().toImage();
  QPainter peintre(&image);
  // The pop-up's corner goes through screen coordinates into the window's own: a menu at 300,200
  // over a window at 100,50 is drawn at 200,150. What lies outside the window is cut off.
  peintre.drawImage(fenetre.mapFromGlobal(dessus.mapToGlobal(QPoint(0, 0))), dessus.grab().toImage());
  return image;
}

// The "+ Piste" menu opens inside the window at its narrowest and at its widest, and the delete
// question over it keeps its guillemets with the name.
TEST_P(Captures, MenuDePistesEtQuestionDansLaFenetre) {
  poserTheme(GetParam());
  MondeMontage monde;
  for (const QSize taille : {QSize(460, 620), QSize(1400, 900)}) {
    SCOPED_TRACE(taille.width());
    EditeurMontage editeur(projetAvecVideo(QStringLiteral("Tutoriel montage"), QStringLiteral("/nulle/part/a.mp4"), 42),
                           {}, {}, monde.environnement());
    editeur.setMinimumSize(460, 620);
    editeur.setGeometry(QRect(QPoint(0, 0), taille));
    editeur.show();
    // The window must be on screen before the menu opens, since the menu's place and the check on
    // it both use global coordinates.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editeur));
    QTest::qWait(30);
    auto* ajout = editeur.findChild<QAbstractButton*>(QStringLiteral("ajouterPiste"));
    ASSERT_NE(ajout, nullptr);
    const QString suffixeTaille = QStringLiteral("_%1").arg(taille.width()) + suffixe();
    // The click and the checks are handed over as two functions, so the menu is examined while it
    // is open. The result is tested afterwards, because checks inside a callback that did not run
    // would pass unnoticed.
    const bool lu = lireMenuOuvert([&] { ajout->click(); }, [&](QMenu& menu) {
      // A menu is a top-level window, so its geometry is in screen coordinates; the editor's
      // rectangle is mapped to the same before comparing.
      EXPECT_TRUE(QRect(editeur.mapToGlobal(QPoint(0, 0)), editeur.size()).contains(menu.geometry()))
          << menu.geometry().x() << "," << menu.geometry().y() << " " << menu.width() << "x" << menu.height();
      // This picture does not go through sauver(), so the folder is created here, for the dialog's
      // picture below as well.
      QDir().mkpath(kDossier);
      EXPECT_TRUE(avecFenetre(editeur, menu).save(QDir(kDossier).filePath(QStringLiteral("montage_menu_pistes") + suffixeTaille + QStringLiteral(".png"))));
    });
    EXPECT_TRUE(lu);

    // A QCoro task starts at once and runs to its first suspension, so the dialog can be looked up
    // on the next line. The long name without spaces puts the line breaking to the test.
    auto question = confirmerSuppression(&editeur, QStringLiteral("TutorielDeMontageDeLaRéunionDuLundiVersionFinale"));
    auto* d = fenetreVisible<QDialog>(QStringLiteral("supprimerProjet"));
    ASSERT_NE(d, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(lignesMalCoupees(*d), QStringList());
    EXPECT_TRUE(avecFenetre(editeur, *d).save(QDir(kDossier).filePath(QStringLiteral("montage_suppression_nom_long") + suffixeTaille + QStringLiteral(".png"))));
    // The answer must come before waitFor(), which would otherwise wait on a question nobody
    // answers.
    d->reject();
    QCoro::waitFor(std::move(question));
    viderSuppressions();
  }
}

TEST_P(Captures, PhasesDuDialogueDExport) {
  poserTheme(GetParam());
  // Both flags are captured by reference and polled by the fake render, so changing them steers a
  // render that is already running.
  bool finir = false;
  bool echouer = false;
  ServicesExport services;
  services.rendre = [&](Projet, OptionsExport o, RappelRendu rappel, TacheFfmpeg& t) -> QCoro::Task<ResultatRendu> {
    // One fixed report, 42 % done and 65 seconds left, makes the progress picture the same on
    // every run.
    rappel(0.42, std::chrono::milliseconds(65000));
    while (!finir && !echouer && !t.annulee) co_await attendreUnPeu();
    if (echouer) throw ErreurMontage(QStringLiteral("Fichier introuvable : /nulle/part/a.mp4"));
    co_return ResultatRendu{o.chemin, 42, 5432100, 1920, 1080, 30, {}};
  };
  DialogueExport d(projetAvecVideo(QStringLiteral("Tutoriel montage"), QStringLiteral("/nulle/part/a.mp4"), 42), services);
  // A fixed folder keeps the paths of this machine out of the pictures.
  d.fixerDossier(QStringLiteral("/home/utilisateur/Videos"));
  d.show();
  sauver(d, QStringLiteral("export_reglages") + suffixe());
  // The 30 fps source exported at 60: the hint shows and the dialog grows to keep its buttons.
  d.findChild<QWidget*>(QStringLiteral("cadences"))->findChildren<QAbstractButton*>().at(1)->click();
  sauver(d, QStringLiteral("export_reglages_indice") + suffixe());
  // Back to the first rate, so that the render starts from the source's own 30 fps.
  d.findChild<QWidget*>(QStringLiteral("cadences"))->findChildren<QAbstractButton*>().at(0)->click();
  // Runs until the fake render suspends; the task is kept so that the phase can be pictured before
  // finir lets it end.
  auto rendu = d.exporter();
  ASSERT_TRUE(patienter([&] { return d.phase() == DialogueExport::Phase::rendu; }));
  sauver(d, QStringLiteral("export_rendu") + suffixe());
  finir = true;
  QCoro::waitFor(std::move(rendu));
  sauver(d, QStringLiteral("export_fini") + suffixe());
  finir = false;
  echouer = true;
  d.reessayer();
  // echouer is already set, so this render skips its waiting loop and throws right after its
  // progress report. The dialog has to turn the exception into its error phase, not let it out of
  // exporter().
  QCoro::waitFor(d.exporter());
  sauver(d, QStringLiteral("export_erreur") + suffixe());
}

INSTANTIATE_TEST_SUITE_P(Palettes, Captures, ::testing::Values(false, true));

}  // namespace
