/*
 * Drives the project home, the opening of the editor, the delete question and the file chooser
 * through real widgets. The tests share one pattern: start a coroutine and keep its task, wait for
 * the window it opens, act on that window as a user would, then wait for the task and check its
 * result, the page or the files. Waiting for the task before answering its window would block, as
 * nothing else answers it. MondeMontage supplies the storage and environment, and Accueil puts a
 * home page on a navigator over them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QListView>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QFileInfo>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <app/editeur/ecrans/accueil_montage.h>
#include <app/editeur/ecrans/commun_montage.h>
#include <app/editeur/ecrans/environnement_montage.h>
#include <app/apparence/theme_orvane.h>
#include <app/editeur/controleur/controleur_montage.h>
#include <app/apparence/controles/double_click_guard.h>
#include <app/apparence/controles/menu_orvane.h>
#include <app/apparence/controles/themed_text.h>
#include "ecrans_test_support.h"
#include <app/editeur/ecrans/editeur_montage.h>
#include <app/navigation/navigateur.h>
#include <app/editeur/ecrans/ouvrir_montage.h>
#include <app/test_support/ui_test_support.h>

using namespace orvane_ui_test;

namespace {

// Blocks until the project is stored, so that a page opened next finds it, and so that successive
// calls have a definite order.
void enregistrer(const StockageProjets& stockage, Projet p) { QCoro::waitFor(stockage.enregistrer(p)); }

QDialog* dialogue(const char* nom) { return fenetreVisible<QDialog>(QString::fromLatin1(nom)); }

// Matches the whole label and gives null when no button has it, which the callers test.
QPushButton* bouton(QDialog* d, const char* texte) {
  for (QPushButton* b : d->findChildren<QPushButton*>()) {
    if (b->text() == QString::fromUtf8(texte)) return b;
  }
  return nullptr;
}

// "Annuler" first, at the left of the dialog's action.
void annulerEnPremier(QDialog* d, const char* action) {
  // Both positions are brought into the dialog's coordinates, since a button's own x is relative
  // to its parent.
  QPushButton* annuler = bouton(d, "Annuler");
  QPushButton* principal = bouton(d, action);
  ASSERT_TRUE(annuler != nullptr && principal != nullptr);
  EXPECT_LT(annuler->mapTo(d, QPoint()).x(), principal->mapTo(d, QPoint()).x()) << action;
}

// A missing button is recorded as a failure with its label, where a plain click would dereference
// null.
void repondre(QDialog* d, const char* texte) {
  QPushButton* b = bouton(d, texte);
  if (b == nullptr) {
    ADD_FAILURE() << "no button " << texte;
    return;
  }
  b->click();
}

// Members are destroyed in reverse order: the navigator goes before the world whose environment
// its page was given.
struct Accueil {
  MondeMontage monde;
  std::unique_ptr<Navigateur> racine;
  QPointer<AccueilMontage> accueil;
  QCoro::Task<> tache;

  void ouvrir() {
    racine = std::make_unique<Navigateur>(std::make_unique<QWidget>());
    racine->resize(1100, 760);
    racine->show();
    auto page = std::make_unique<AccueilMontage>(monde.environnement());
    // Taken before the page is moved into the coroutine. It becomes null if the page is deleted,
    // which the wait below tests before asking whether the projects are loaded.
    accueil = page.get();
    // The push ends only when the page is popped, which may be after this fixture is gone: it
    // touches nothing of it then.
    tache = [](Navigateur& n, std::unique_ptr<QWidget> w) -> QCoro::Task<> { co_await n.push(std::move(w)); }(
        *racine, std::move(page));
    ASSERT_TRUE(patienter([&] { return accueil && accueil->charge(); }));
  }
  // Names in the order in which the page holds them, so the comparisons check the sorting as well.
  QStringList noms() const {
    QStringList n;
    for (const ResumeProjet& r : accueil->resumes()) n << r.nom;
    return n;
  }
};

// Takes two projects through a refused rename, an accepted one, a cancelled deletion and a
// confirmed one; each step starts from the list the previous one left.
TEST(AccueilMontage, ListeRenommeEtSupprime) {
  poserTheme(true);
  Accueil a;
  enregistrer(a.monde.stockage(), projetAvecVideo(QStringLiteral("Ancien"), QStringLiteral("/nulle/part/a.mp4"), 3));
  // Saved second, hence expected first in the list. Neither source file exists, which the film
  // icon check below needs.
  enregistrer(a.monde.stockage(), projetAvecVideo(QStringLiteral("Récent"), QStringLiteral("/nulle/part/b.mp4"), 65));
  a.ouvrir();
  EXPECT_EQ(a.noms(), (QStringList{QStringLiteral("Récent"), QStringLiteral("Ancien")}));
  // A copy, used for both renames: the first one changes nothing, so the summary still fits the
  // project at the second.
  const ResumeProjet ancien = a.accueil->resumes().at(1);
  QWidget* carte = a.accueil->carte(ancien.id);
  ASSERT_NE(carte, nullptr);
  // Its first source is gone: a film icon instead of a picture.
  EXPECT_NE(carte->findChild<QLabel*>(QStringLiteral("iconeFilm")), nullptr);
  // The 3 given to projetAvecVideo appears as 0:03 at the head of the card's line; what follows
  // the dot is left unchecked.
  EXPECT_TRUE(carte->findChild<QLabel*>(QStringLiteral("ligne"))->text().startsWith(QStringLiteral("0:03 · ")));
  EXPECT_NE(qobject_cast<MenuOrvane*>(carte->findChild<QToolButton*>(QStringLiteral("plus"))->menu()), nullptr);

  // Three blanks keep the old name.
  auto renommage = a.accueil->renommer(ancien);
  // QCoro starts a task as soon as it is called, so the rename is already under way here and waits
  // for the dialog's answer.
  QDialog* d = dialogue("renommerProjet");
  ASSERT_NE(d, nullptr);
  annulerEnPremier(d, "Renommer");
  d->findChild<QLineEdit*>(QStringLiteral("champNom"))->setText(QStringLiteral("   "));
  repondre(d, "Renommer");
  QCoro::waitFor(std::move(renommage));
  EXPECT_EQ(a.noms(), (QStringList{QStringLiteral("Récent"), QStringLiteral("Ancien")}));

  // A name with blanks around it is stored trimmed, and the project comes first.
  auto renommage2 = a.accueil->renommer(ancien);
  d = dialogue("renommerProjet");
  ASSERT_NE(d, nullptr);
  QLineEdit* champ = d->findChild<QLineEdit*>(QStringLiteral("champNom"));
  // The field starts from the current name, which also shows that the blank answer changed
  // nothing.
  EXPECT_EQ(champ->text(), QStringLiteral("Ancien"));
  champ->setText(QStringLiteral("  Démo  "));
  // Confirms with the Return key, where the first rename clicked the button: both ways are
  // covered.
  QTest::keyClick(champ, Qt::Key_Return);
  QCoro::waitFor(std::move(renommage2));
  EXPECT_EQ(a.noms(), (QStringList{QStringLiteral("Démo"), QStringLiteral("Récent")}));

  // Cancelled, nothing goes; confirmed, the project goes and its media stay.
  const ResumeProjet recent = a.accueil->resumes().at(1);
  auto suppression = a.accueil->supprimer(recent);
  d = dialogue("supprimerProjet");
  ASSERT_NE(d, nullptr);
  EXPECT_NE(d->findChild<QLabel*>()->text(), QString());
  annulerEnPremier(d, "Supprimer");
  repondre(d, "Annuler");
  QCoro::waitFor(std::move(suppression));
  // The count is taken after the task ended, so a deletion started in spite of the cancel would
  // show.
  EXPECT_EQ(a.noms().size(), 2);
  auto suppression2 = a.accueil->supprimer(recent);
  d = dialogue("supprimerProjet");
  ASSERT_NE(d, nullptr);
  repondre(d, "Supprimer");
  QCoro::waitFor(std::move(suppression2));
  EXPECT_EQ(a.noms(), QStringList{QStringLiteral("Démo")});
  // Asks the storage itself: a project merely dropped from the page's list would not pass.
  EXPECT_FALSE(QCoro::waitFor(a.monde.stockage().charger(recent.id)).has_value());
}

// Damaged project files are named above the cards and left as they are.
TEST(AccueilMontage, NommeLesProjetsIllisiblesSansLesToucher) {
  Accueil a;
  enregistrer(a.monde.stockage(), projetAvecVideo(QStringLiteral("Bon"), QStringLiteral("/nulle/part/a.mp4"), 3));
  enregistrer(a.monde.stockage(), projetAvecVideo(QStringLiteral("Autre"), QStringLiteral("/nulle/part/b.mp4"), 4));
  const QByteArray entier = Projet(QStringLiteral("tronque"), QStringLiteral("Coupé")).texteJson();
  // Four kinds of damage: JSON cut in half, text that is no JSON, valid JSON with a number as
  // `pistes`, and an empty file. The map keeps the expected bytes for the comparison after
  // loading.
  const QMap<QString, QByteArray> abimes{{QStringLiteral("tronque.json"), entier.left(entier.size() / 2)},
                                         {QStringLiteral("texte.json"), "pas du JSON"},
                                         {QStringLiteral("types.json"), R"({"id":"types","pistes":7})"},
                                         {QStringLiteral("vide.json"), ""}};
  const QDir dossier(a.monde.projets);
  for (auto f = abimes.begin(); f != abimes.end(); ++f) {
    QFile fichier(dossier.filePath(f.key()));
    ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
    fichier.write(f.value());
  }
  const QString enorme = dossier.filePath(QStringLiteral("enorme.json"));
  {
    QFile fichier(enorme);
    ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
    // One byte over the storage's limit. Resizing gives the size without writing the content, and
    // the file stays out of the map because it is compared by size and date, not read back.
    ASSERT_TRUE(fichier.resize(StockageProjets::kTailleMax + 1));  // sparse
  }
  // Noted before the page loads, so that a rewrite by the loading would show as a later date.
  const QDateTime modifie = QFileInfo(enorme).lastModified();

  a.ouvrir();
  EXPECT_EQ(a.noms(), (QStringList{QStringLiteral("Autre"), QStringLiteral("Bon")}));
  // In alphabetical order, the oversized file among the damaged ones; the message below must list
  // them in this order.
  const QStringList illisibles{"enorme.json", "texte.json", "tronque.json", "types.json", "vide.json"};
  EXPECT_EQ(a.accueil->illisibles(), illisibles);
  auto* bandeau = a.accueil->findChild<QWidget*>(QStringLiteral("projetsIllisibles"));
  ASSERT_NE(bandeau, nullptr);
  // Visibility is asked relative to the page, so the state of the windows above it does not
  // matter.
  EXPECT_TRUE(bandeau->isVisibleTo(a.accueil));
  EXPECT_EQ(bandeau->findChild<QLabel*>(QStringLiteral("texteIllisibles"))->text(),
            frenchNoBreakSpaces(QStringLiteral("5 projets n'ont pas pu être ouverts : enorme.json, texte.json, "
                                               "tronque.json, types.json, vide.json")));
  // Above the cards, not over them.
  QWidget* carte = a.accueil->carte(a.accueil->resumes().at(0).id);
  // Until the layout has run, the card may still be at y 0, and the comparison below would be made
  // on positions that mean nothing.
  ASSERT_TRUE(patienter([&] { return carte->mapTo(a.accueil, QPoint()).y() > 0; }));
  // The banner's bottom edge must not be lower than the card's top edge.
  EXPECT_LE(bandeau->mapTo(a.accueil, QPoint(0, bandeau->height())).y(), carte->mapTo(a.accueil, QPoint()).y());

  for (auto f = abimes.begin(); f != abimes.end(); ++f) {
    QFile fichier(dossier.filePath(f.key()));
    ASSERT_TRUE(fichier.open(QIODevice::ReadOnly));
    EXPECT_EQ(fichier.readAll(), f.value()) << f.key().toStdString();
  }
  EXPECT_EQ(QFileInfo(enorme).size(), StockageProjets::kTailleMax + 1);
  EXPECT_EQ(QFileInfo(enorme).lastModified(), modifie);

  // Once they are gone, so is the message.
  for (const QString& nom : illisibles) ASSERT_TRUE(QFile::remove(dossier.filePath(nom)));
  // Reloads the same page instead of opening another, so the banner seen earlier must hide itself.
  QCoro::waitFor(a.accueil->recharger());
  EXPECT_FALSE(bandeau->isVisibleTo(a.accueil));
}

// One file has its own singular sentence. With twelve, ten are named and the last two are counted,
// which bounds the length of the message.
TEST(AccueilMontage, TexteDesProjetsIllisibles) {
  EXPECT_EQ(texteIllisibles({QStringLiteral("a.json")}), QStringLiteral("Un projet n'a pas pu être ouvert : a.json"));
  QStringList douze;
  for (int i = 1; i <= 12; ++i) douze << QStringLiteral("p%1.json").arg(i);
  EXPECT_EQ(texteIllisibles(douze),
            QStringLiteral("12 projets n'ont pas pu être ouverts : p1.json, p2.json, p3.json, p4.json, p5.json, "
                           "p6.json, p7.json, p8.json, p9.json, p10.json et 2 autres"));
}

TEST(AccueilMontage, VideEtImportAnnule) {
  Accueil a;
  a.ouvrir();
  EXPECT_TRUE(a.accueil->findChild<QLabel*>(QStringLiteral("aucunProjet"))->isVisibleTo(a.accueil));
  // The file dialog answers nothing: no project, no editor.
  QCoro::waitFor(a.accueil->nouveau(true));
  // The navigator's first page and the home make 2; an editor pushed by mistake would make 3.
  EXPECT_EQ(a.racine->profondeur(), 2);
  EXPECT_TRUE(a.accueil->resumes().isEmpty());
}

TEST(AccueilMontage, NouveauProjetOuvreLEditeurPuisRecharge) {
  Accueil a;
  // The file the chooser will answer with; the new project takes its name, without the extension.
  a.monde.choisis = {QStringLiteral("/nulle/part/Vacances.mp4")};
  a.ouvrir();
  auto nouveau = a.accueil->nouveau(true);
  auto* editeur = fenetreVisible<QWidget>(QStringLiteral("editeurMontage"));
  // The task cannot be awaited yet, as it ends once the editor is left; the current page tells
  // when the editor is there.
  ASSERT_TRUE(patienter([&] { return a.racine->pageCourante()->objectName() == QStringLiteral("editeurMontage"); }));
  // The cast is unchecked and rests on the object name just waited for.
  auto* ecran = static_cast<EditeurMontage*>(a.racine->pageCourante());
  EXPECT_EQ(ecran->controleur().projet().nom, QStringLiteral("Vacances"));
  Q_UNUSED(editeur);
  QTest::mouseClick(part<QWidget>(*ecran, "retour"), Qt::LeftButton);
  // When this returns the home has reloaded too, so the new project can be looked for without
  // another wait.
  QCoro::waitFor(std::move(nouveau));
  EXPECT_EQ(a.noms(), QStringList{QStringLiteral("Vacances")});
}

// Clicked through the window as the program's filters see it, on the card's picture.
TEST(AccueilMontage, UnClicSurLaCarteOuvreLeProjet) {
  DoubleClickGuard::install(*QCoreApplication::instance());
  Accueil a;
  enregistrer(a.monde.stockage(), projetAvecVideo(QStringLiteral("Démo"), QStringLiteral("/nulle/part/a.mp4"), 3));
  a.ouvrir();
  QWidget* carte = a.accueil->carte(a.accueil->resumes().at(0).id);
  ASSERT_NE(carte, nullptr);
  // The click below goes through the native window, which has to be on screen first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(a.racine.get()));
  QPoint centre;
  // The centre is computed again at each try, because the card moves while the layout settles. The
  // widget found there may be the card or one of its children, such as its picture.
  ASSERT_TRUE(patienter([&] {
    centre = carte->mapTo(a.racine.get(), carte->rect().center());
    QWidget* dessous = a.racine->childAt(centre);
    return dessous != nullptr && (dessous == carte || carte->isAncestorOf(dessous));
  }));
  // Sent to the window and not to the card, so that Qt finds the target itself and the
  // application's event filters see the click on its way.
  QTest::mouseClick(a.racine->windowHandle(), Qt::LeftButton, {}, centre);
  ASSERT_TRUE(patienter([&] { return a.racine->pageCourante()->objectName() == QStringLiteral("editeurMontage"); }));
  EXPECT_EQ(static_cast<EditeurMontage*>(a.racine->pageCourante())->controleur().projet().nom, QStringLiteral("Démo"));
}

// Runs ouvrirMontage twice against a window simulated by a flag: first without a video, which
// opens the home, then with one, which opens the editor. Each time the window must be maximised
// meanwhile and restored after the back button.
TEST(OuvrirMontage, LaFenetreEstRestaureeApresLAccueil) {
  MondeMontage monde;
  Navigateur racine(std::make_unique<QWidget>());
  racine.show();
  bool maximisee = false;
  int bascules = 0;
  FenetreMontage fenetre;
  // Both functions capture the flag by reference, so copies of `fenetre` act on one window. The
  // flag flips at once: agrandirFenetre sees it true at its first look and skips its 40 ms pauses.
  fenetre.estMaximisee = [&]() -> QCoro::Task<bool> { co_return maximisee; };
  fenetre.basculer = [&]() -> QCoro::Task<bool> {
    ++bascules;
    maximisee = !maximisee;
    co_return maximisee;
  };
  bool fini = false;
  // What the coroutine needs comes as parameters, which live in its frame; captures would belong
  // to the temporary lambda, destroyed at the end of this statement.
  auto tache = [](QWidget* c, FenetreMontage f, EnvironnementMontage env, bool& fin) -> QCoro::Task<> {
    co_await ouvrirMontage(c, {}, {}, std::move(f), std::move(env));
    fin = true;
  }(racine.premiere(), fenetre, monde.environnement(), fini);
  ASSERT_TRUE(patienter([&] { return racine.profondeur() == 2; }));
  EXPECT_TRUE(maximisee);
  EXPECT_EQ(racine.pageCourante()->objectName(), QStringLiteral("accueilMontage"));
  QTest::mouseClick(part<QWidget>(*racine.pageCourante(), "retour"), Qt::LeftButton);
  ASSERT_TRUE(patienter([&] { return fini; }));
  EXPECT_FALSE(maximisee);
  // One toggle to maximise and one to restore; a window toggled once too often would also end in
  // the wrong state.
  EXPECT_EQ(bascules, 2);

  // With a recording: the editor on a new project named after it.
  fini = false;
  const QStringList prise{QStringLiteral("/nulle/part/Prise 3.mp4")};
  auto avecVideo = [](QWidget* c, QStringList v, FenetreMontage f, EnvironnementMontage env, bool& fin) -> QCoro::Task<> {
    co_await ouvrirMontage(c, std::move(v), {}, std::move(f), std::move(env));
    fin = true;
  }(racine.premiere(), prise, fenetre, monde.environnement(), fini);
  ASSERT_TRUE(patienter([&] { return racine.profondeur() == 2; }));
  // A checked cast this time: it is what proves that the page is the editor and not the home.
  auto* ecran = qobject_cast<EditeurMontage*>(racine.pageCourante());
  ASSERT_NE(ecran, nullptr);
  EXPECT_EQ(ecran->controleur().projet().nom, QStringLiteral("Prise 3"));
  // The id comes from nouvelId, which ouvrirMontage calls with "m"; the rest of it is not
  // predictable here.
  EXPECT_TRUE(ecran->controleur().projet().id.startsWith(QLatin1Char('m')));
  QTest::mouseClick(part<QWidget>(*ecran, "retour"), Qt::LeftButton);
  ASSERT_TRUE(patienter([&] { return fini; }));
  EXPECT_FALSE(maximisee);
}

}  // namespace

namespace {

// The middle of a button as painted.
QColor milieu(QWidget* w) {
  // Half the width but 3 pixels from the top: above the label, so that the fill is sampled and not
  // a letter.
  const QImage image = w->grab().toImage();
  return image.pixelColor(image.width() / 2, 3);
}

// A name without blanks leaves neither guillemet alone at a line's end or start.
TEST(QuestionDeSuppression, UnNomSansBlancNeLaissePasSesGuillemetsSeuls) {
  QWidget parent;
  parent.resize(600, 400);
  parent.show();
  // A short name, a long one with no place to break, and one with blanks: the guillemets meet the
  // line's end differently in each.
  for (const char* nom : {"Démo", "TutorielDeMontageDeLaRéunionDuLundiVersionFinale", "Un nom assez long pour finir la ligne ici"}) {
    auto question = confirmerSuppression(&parent, QString::fromUtf8(nom));
    QDialog* d = dialogue("supprimerProjet");
    ASSERT_NE(d, nullptr);
    // Lets the pending layout events run, since the line breaks depend on the dialog's final
    // width.
    QCoreApplication::processEvents();
    EXPECT_EQ(lignesMalCoupees(*d), QStringList()) << nom;
    d->reject();
    QCoro::waitFor(std::move(question));
    viderSuppressions();
  }
}

// The delete question's "Supprimer" is a red filled button with white text, in both palettes.
class QuestionDeSuppression : public ::testing::TestWithParam<bool> {};

// Runs once for each palette; the parameter is true for the light one, as the picture's name
// shows.
TEST_P(QuestionDeSuppression, SupprimerEstUnBoutonRougePlein) {
  poserTheme(GetParam());
  QApplication::setPalette(orvaneTheme());
  QWidget parent;
  parent.resize(600, 400);
  parent.show();
  auto question = confirmerSuppression(&parent, QStringLiteral("Démo"));
  QDialog* d = dialogue("supprimerProjet");
  ASSERT_NE(d, nullptr);
  QCoreApplication::processEvents();
  QPushButton* supprimer = nullptr;
  QPushButton* annuler = nullptr;
  for (QPushButton* b : d->findChildren<QPushButton*>()) {
    if (b->text() == QStringLiteral("Supprimer")) supprimer = b;
    if (b->text() == QStringLiteral("Annuler")) annuler = b;
  }
  ASSERT_NE(supprimer, nullptr);
  ASSERT_NE(annuler, nullptr);
  const QColor rouge = CouleursMontage::erreur();
  const QColor fond = milieu(supprimer);
  // The three channel differences are added up: 3 + 3 + 5 = 11 passes, 12 fails. This allows for
  // slight shading by the style, yet not for another colour.
  EXPECT_LT(std::abs(fond.red() - rouge.red()) + std::abs(fond.green() - rouge.green()) + std::abs(fond.blue() - rouge.blue()),
            12)
      << fond.name().toStdString() << " for " << rouge.name().toStdString();
  // Guards against a style that would fill both buttons alike, which the check on the red one
  // would not notice.
  EXPECT_NE(milieu(annuler).name(), fond.name());
  const QString dossier = QStringLiteral(ORVANE_SCREENSHOTS_DIR);
  QDir().mkpath(dossier);
  // The picture is for the eye: a failed save does not fail the test.
  d->grab().save(QDir(dossier).filePath(GetParam() ? QStringLiteral("montage_suppression_clair.png")
                                                     : QStringLiteral("montage_suppression_sombre.png")));
  repondre(d, "Annuler");
  // Cancelling must answer false, the value on which nothing is deleted.
  EXPECT_FALSE(QCoro::waitFor(std::move(question)));
}

INSTANTIATE_TEST_SUITE_P(Palettes, QuestionDeSuppression, ::testing::Bool());

}  // namespace

namespace {

// The chooser of videos and images offers its three groups, the first chosen.
TEST(ChoixDesFichiers, VideosEtImagesOffreSesTroisGroupes) {
  // Compares the filters as whole strings, so a changed extension, label or order fails. The
  // dialog is found as a child of the parent given to the chooser.
  QWidget parent;
  parent.show();
  auto choix = choisirVideosEtImages(&parent);
  QFileDialog* dialogue = nullptr;
  ASSERT_TRUE(patienter([&] { return (dialogue = parent.findChild<QFileDialog*>()) != nullptr && dialogue->isVisible(); }));
  const QStringList attendus = {
      QStringLiteral("Vidéos et images (*.mp4 *.mov *.m4v *.mkv *.avi *.webm *.wmv *.png *.jpg *.jpeg *.webp *.bmp *.gif)"),
      QStringLiteral("Vidéos (*.mp4 *.mov *.m4v *.mkv *.avi *.webm *.wmv)"),
      QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp *.gif)"),
  };
  EXPECT_EQ(dialogue->nameFilters(), attendus);
  EXPECT_EQ(dialogue->selectedNameFilter(), attendus.first());
  // Several files may be picked at once, and they must exist.
  EXPECT_EQ(dialogue->fileMode(), QFileDialog::ExistingFiles);
  // A refused dialog ends the task with an empty list, not with an error.
  dialogue->reject();
  EXPECT_TRUE(QCoro::waitFor(std::move(choix)).isEmpty());
}

// The chooser's "Open" button, as the user presses it.
void valider(QFileDialog* dialogue) {
  // The name is the one Qt gives inside its own file dialog, as are fileNameEdit, listView and
  // treeView below: these tests need that dialog and not the platform's.
  auto* boutons = dialogue->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  QPushButton* ouvrir = boutons ? boutons->button(QDialogButtonBox::Open) : nullptr;
  ASSERT_NE(ouvrir, nullptr);
  // The button depends on what the field holds; a click while it is disabled would do nothing and
  // leave the task waiting.
  ASSERT_TRUE(ouvrir->isEnabled());
  ouvrir->click();
}

// The chooser opens in the Videos folder until files are chosen, then in their folder.
TEST(ChoixDesFichiers, SOuvreDansLesVideosPuisOuLesDerniersFichiersOntEteChoisis) {
  // Opens the chooser twice: the first time it must start in the Videos folder, set here through
  // the environment, and the second time where the first choice was made.
  QTemporaryDir base;
  const QString films = base.filePath(QStringLiteral("Films"));
  const QString ailleurs = base.filePath(QStringLiteral("ailleurs"));
  QDir().mkpath(films);
  QDir().mkpath(ailleurs);
  // An empty file is enough, since the choice goes by name and existence.
  QFile(ailleurs + QStringLiteral("/plage.mp4")).open(QIODevice::WriteOnly);
  // Kept to put the variable back at the end, as the environment belongs to the whole test
  // process.
  const QByteArray avant = qgetenv("XDG_VIDEOS_DIR");
  qputenv("XDG_VIDEOS_DIR", QFile::encodeName(films));
  QWidget parent;
  parent.show();
  auto ouvrir = [&parent]() -> std::pair<QCoro::Task<QStringList>, QFileDialog*> {
    auto choix = choisirVideosEtImages(&parent);
    QFileDialog* d = nullptr;
    patienter([&] {
      // Takes a visible dialog, because the one closed earlier may still be a child of the parent.
      for (QFileDialog* f : parent.findChildren<QFileDialog*>())
        if (f->isVisible()) d = f;
      return d != nullptr;
    });
    return {std::move(choix), d};
  };
  auto [premier, dialogue] = ouvrir();
  ASSERT_NE(dialogue, nullptr);
  // Canonical paths on both sides, so that a temporary folder reached through a symbolic link
  // still compares equal.
  EXPECT_EQ(QDir(dialogue->directory()).canonicalPath(), QDir(films).canonicalPath());
  dialogue->setDirectory(ailleurs);
  dialogue->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("plage.mp4"));
  valider(dialogue);
  EXPECT_EQ(QCoro::waitFor(std::move(premier)), QStringList{QDir(ailleurs).filePath(QStringLiteral("plage.mp4"))});
  auto [second, suivant] = ouvrir();
  ASSERT_NE(suivant, nullptr);
  EXPECT_EQ(QDir(suivant->directory()).canonicalPath(), QDir(ailleurs).canonicalPath());
  suivant->reject();
  QCoro::waitFor(std::move(second));
  // A null value means the variable was not set, which is restored by removing it and not by
  // setting it empty.
  if (avant.isNull()) qunsetenv("XDG_VIDEOS_DIR");
  else qputenv("XDG_VIDEOS_DIR", avant);
}

// Opens the chooser on a folder of four known files. The order of the members matters: `parent`
// must exist before `choix`, whose initialiser already starts the chooser on it.
struct ChoixTape {
  QTemporaryDir dossier;
  QWidget parent;
  QCoro::Task<QStringList> choix;
  QFileDialog* dialogue = nullptr;

  ChoixTape() : choix(choisirVideosEtImages(&parent)) {
    for (const char* nom : {"plage.mp4", "fractale.mp4", "mire.png", "Orvane 2026-12-18 à 10.42.11 - vertical.mp4"})
      QFile(dossier.filePath(QString::fromUtf8(nom))).open(QIODevice::WriteOnly);
    parent.show();
    patienter([&] { return (dialogue = parent.findChild<QFileDialog*>()) != nullptr && dialogue->isVisible(); });
    // A constructor cannot use the fatal assertions, so the tests check this pointer themselves
    // before going on.
    if (dialogue == nullptr) return;
    dialogue->setDirectory(dossier.path());
    auto* vue = dialogue->findChild<QListView*>(QStringLiteral("listView"));
    // The folder's rows are read in the background.
    patienter([&] { return vue->model()->rowCount(vue->rootIndex()) >= 4; });
  }
  QString chemin(const char* nom) const { return dossier.filePath(QString::fromUtf8(nom)); }
  // Names typed in the field, which keeps the focus, and one row left picked beside them, as the
  // view picks and unpicks rows while one types.
  bool taper(const QString& texte, const char* choisi) {
    auto* champ = dialogue->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    dialogue->activateWindow();
    champ->setFocus();
    // Without the focus the field would not be in the state of someone typing, and the test would
    // prove nothing.
    if (!patienter([&] { return champ->hasFocus(); })) return false;
    champ->setText(texte);
    auto* vue = dialogue->findChild<QListView*>(QStringLiteral("listView"));
    const auto* modele = qobject_cast<const QFileSystemModel*>(vue->model());
    if (modele == nullptr) return false;
    // The row is looked up by path, which takes the file system model itself; the cast above makes
    // sure the view holds it directly.
    const QModelIndex ligne = modele->index(chemin(choisi));
    vue->selectionModel()->select(ligne, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Confirms the starting point: picking the row has not rewritten the typed text, and exactly
    // one row is picked.
    return champ->text() == texte && vue->selectionModel()->selectedRows().size() == 1;
  }
};

// Every name typed between quotes is chosen, in the order typed, whatever row the view holds picked.
TEST(ChoixDesFichiers, ChaqueNomTapeEstChoisi) {
  ChoixTape t;
  ASSERT_NE(t.dialogue, nullptr);
  // The picked row is the second of the three names: an answer taken from the view would hold that
  // file alone.
  ASSERT_TRUE(t.taper(QStringLiteral("\"plage.mp4\" \"fractale.mp4\" \"mire.png\""), "fractale.mp4"));
  valider(t.dialogue);
  EXPECT_EQ(QCoro::waitFor(std::move(t.choix)),
            (QStringList{t.chemin("plage.mp4"), t.chemin("fractale.mp4"), t.chemin("mire.png")}));
}

// A typed name that is not in the folder is named to the user, and the chooser stays open.
TEST(ChoixDesFichiers, UnNomIntrouvableEstDitEtLeChoixResteOuvert) {
  ChoixTape t;
  ASSERT_NE(t.dialogue, nullptr);
  ASSERT_TRUE(t.taper(QStringLiteral("\"plage.mp4\" \"absent.mp4\""), "plage.mp4"));
  QString message;
  // Set before the click, because a modal box opened by it may keep the click from returning; the
  // timer then fires in the box's own event loop and closes it.
  QTimer::singleShot(0, [&] {
    patienter([&] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; });
    if (auto* boite = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      message = boite->text();
      boite->accept();
    }
  });
  valider(t.dialogue);
  // Covers a box that appears after the click has returned.
  patienter([&] { return !message.isEmpty(); });
  EXPECT_EQ(message, QStringLiteral("Fichier introuvable : absent.mp4"));
  EXPECT_TRUE(t.dialogue->isVisible());
  // The chooser is still open, so it is refused here to let the task end.
  t.dialogue->reject();
  EXPECT_TRUE(QCoro::waitFor(std::move(t.choix)).isEmpty());
}

// The name column holds a take's whole name.
TEST(ChoixDesFichiers, LaColonneDesNomsTientLesNoms) {
  ChoixTape t;
  ASSERT_NE(t.dialogue, nullptr);
  // The name column belongs to the detailed view, a different widget from the list used by taper.
  t.dialogue->setViewMode(QFileDialog::Detail);
  auto* vue = t.dialogue->findChild<QTreeView*>(QStringLiteral("treeView"));
  ASSERT_NE(vue, nullptr);
  patienter([&] { return vue->isVisible(); });
  // The longest of the four names, plus the icon and 8 pixels of spacing, measured with the view's
  // own font so that the test holds on other machines.
  const int besoin = vue->fontMetrics().horizontalAdvance(QStringLiteral("Orvane 2026-12-18 à 10.42.11 - vertical.mp4")) +
                     vue->iconSize().width() + 8;
  EXPECT_GE(vue->header()->sectionSize(0), besoin) << "of " << vue->viewport()->width();
  t.dialogue->reject();
  QCoro::waitFor(std::move(t.choix));
}

}  // namespace
