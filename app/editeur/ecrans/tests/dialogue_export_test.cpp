/*
 * Drives the export dialog through its public calls and its named child widgets, from settings to
 * render, then to the finished or the error view and back. Where a render is needed, RenduTenu
 * takes its place: its coroutine reports progress once, then polls until the test cancels it or
 * picks an ending, so a phase can be held and examined. The other tests cover the output path, the
 * layout and who is told when the dialog goes. After an action that a coroutine must pick up, a
 * test has to let the event loop run before it checks.
 */
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QAbstractButton>
#include <QScreen>

#include <app/editeur/ecrans/commun_montage.h>
#include <app/apparence/controles/choice_button.h>
#include <app/apparence/controles/hint.h>
#include <app/apparence/controles/stat.h>
#include <app/apparence/controles/themed_text.h>
#include <app/editeur/ecrans/dialogue_export.h>
#include <app/editeur/ffmpeg/erreur_montage.h>
#include "ecrans_test_support.h"
#include <app/test_support/ui_test_support.h>

using namespace orvane_ui_test;

namespace {

// Shared by the fake render and the expectation, so the label is compared with exactly what was
// reported.
const QString kSourceCourte = QStringLiteral("/v/a.mp4 est plus courte que prévu : 2,7 s lisibles");

// A render that waits until it is cancelled or told how to end.
struct RenduTenu {
  // Turns true when the dialog really calls the render; tests wait for it before they cancel or
  // choose an ending.
  bool commence = false;
  TacheFfmpeg* tache = nullptr;
  std::optional<OptionsExport> options;
  // Written by the test and read at each poll; aucune keeps the render waiting.
  enum class Fin { aucune, reussite, sourceCourte, echec, inattendue } fin = Fin::aucune;

  // The functions keep a pointer to this object, so it must outlive the dialog: tests declare it
  // first.
  ServicesExport services() {
    ServicesExport s;
    s.rendre = [this](Projet, OptionsExport o, RappelRendu rappel, TacheFfmpeg& t) -> QCoro::Task<ResultatRendu> {
      commence = true;
      tache = &t;
      options = o;
      rappel(0.42, std::chrono::milliseconds(65000));
      while (!t.annulee && fin == Fin::aucune) co_await attendreUnPeu();
      // Checked before the endings, so a cancellation wins over an ending already chosen. It has
      // its own exception type because it leads back to the settings, not to the error view.
      if (t.annulee) throw RenduAnnule();
      // The message of an ErreurMontage is shown as it is, while another exception gets "Le rendu
      // a échoué : " before its text.
      if (fin == Fin::echec) throw ErreurMontage(QStringLiteral("FFmpeg est introuvable."));
      if (fin == Fin::inattendue) throw std::runtime_error("disque plein");
      ResultatRendu resultat{o.chemin, 2, 1234567, 1280, 720, 30, {}};
      if (fin == Fin::sourceCourte) resultat.avertissements << kSourceCourte;
      co_return resultat;
    };
    // These do nothing, so a test starts no other program.
    s.montrerDansLeDossier = [](QString) -> QCoro::Task<> { co_return; };
    s.lire = [](QString) {};
    return s;
  }
};

TEST(DialogueExport, ReglagesInitiauxEtConditionsDExport) {
  poserTheme(false);
  Projet projet = projetAvecVideo(QStringLiteral("Démo: essai/final"), QStringLiteral("/nulle/part/a.mp4"), 3);
  DialogueExport d(projet);
  // The colon and the slash each become a space, and the colon was already followed by one, hence
  // two spaces after "Démo".
  EXPECT_EQ(d.champNom()->text(), QStringLiteral("Démo  essai final"));
  EXPECT_TRUE(d.boutonExporter()->isEnabled());
  // A name made only of blanks counts as empty.
  d.champNom()->setText(QStringLiteral("   "));
  EXPECT_FALSE(d.boutonExporter()->isEnabled());
  d.champNom()->setText(QStringLiteral("Essai"));
  EXPECT_TRUE(d.boutonExporter()->isEnabled());
  // A project without any clip cannot be exported, even though it has a name.
  DialogueExport vide(Projet(QStringLiteral("mv"), QStringLiteral("Vide")));
  EXPECT_FALSE(vide.boutonExporter()->isEnabled());
}

TEST(DialogueExport, IndiceDeCadenceQuandLesSourcesSontPlusLentes) {
  Projet projet = projetAvecVideo(QStringLiteral("Essai"), QStringLiteral("/nulle/part/a.mp4"), 3, 30);
  DialogueExport d(projet);
  auto* indice = d.findChild<Hint*>(QStringLiteral("indiceCadence"));
  ASSERT_NE(indice, nullptr);
  // The dialog is not shown here, so isVisible() would be false in either case; isVisibleTo()
  // tells whether the hint would show with it.
  EXPECT_FALSE(indice->isVisibleTo(&d));
  // Read before the click and compared at the end: asking for 60 leaves the announced picture
  // unchanged.
  const QString image = d.findChild<Stat*>(QStringLiteral("image"))->valueLabel()->text();
  // The rate buttons are taken by position: 0 is 30 fps and 1 is 60.
  auto* soixante = d.findChild<QWidget*>(QStringLiteral("cadences"))->findChildren<QAbstractButton*>().at(1);
  soixante->click();
  EXPECT_TRUE(indice->isVisibleTo(&d));
  EXPECT_EQ(indice->text(), QStringLiteral("Les vidéos sources sont à 30 i/s : la sortie le reste."));
  EXPECT_EQ(d.findChild<Stat*>(QStringLiteral("image"))->valueLabel()->text(), image);
}

// "Fermer" and "Exporter" lie whole inside the dialog, outside what scrolls.
void boutonsEntiers(const DialogueExport& d) {
  const QWidget* defilement = d.findChild<QScrollArea*>()->viewport();
  int vus = 0;
  for (const QAbstractButton* bouton : d.findChildren<QAbstractButton*>()) {
    // Buttons of the other phases exist too, but hidden, and have no place to check.
    if (!bouton->isVisibleTo(&d)) continue;
    if (bouton != d.boutonExporter() && bouton->text() != QStringLiteral("Fermer")) continue;
    ++vus;
    // The buttons sit in nested widgets, so their corner is mapped into the dialog's coordinates
    // before the comparison.
    const QRect place(bouton->mapTo(&d, QPoint(0, 0)), bouton->size());
    EXPECT_TRUE(d.rect().contains(place)) << place.y() << "+" << place.height() << " in " << d.height();
    EXPECT_FALSE(defilement->isAncestorOf(bouton)) << bouton->text().toStdString();
  }
  // Without this count the check would pass when neither button was found.
  EXPECT_EQ(vus, 2);
}

TEST(DialogueExport, GranditAvecLIndiceDeCadenceEtSesBoutonsRestentEntiers) {
  for (const bool clair : {false, true}) {
    poserTheme(clair);
    DialogueExport d(projetAvecVideo(QStringLiteral("Essai"), QStringLiteral("/nulle/part/a.mp4"), 3, 30));
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    QCoreApplication::processEvents();
    // Height without the hint, to which the dialog must return exactly at the end of the turn.
    const int avant = d.height();
    boutonsEntiers(d);
    auto* soixante = d.findChild<QWidget*>(QStringLiteral("cadences"))->findChildren<QAbstractButton*>().at(1);
    soixante->click();
    QCoreApplication::processEvents();
    auto* indice = d.findChild<Hint*>(QStringLiteral("indiceCadence"));
    ASSERT_TRUE(indice->isVisible());
    // The tallest the dialog may get is 80 less than the screen's usable height: 720 on a screen
    // with 800.
    const int limite = d.screen()->availableGeometry().height() - 80;
    // Taller by the hint while the screen has room; scrolling, but with its buttons in view, once not.
    EXPECT_TRUE(d.height() >= avant + indice->height() || d.height() == limite) << avant << " -> " << d.height();
    // Below that limit the content must fit whole; a scroll range is accepted only once the limit
    // is reached.
    if (d.height() < limite) {
      EXPECT_EQ(d.findChild<QScrollArea*>()->verticalScrollBar()->maximum(), 0) << d.height();
    }
    boutonsEntiers(d);
    d.findChild<QWidget*>(QStringLiteral("cadences"))->findChildren<QAbstractButton*>().at(0)->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(indice->isVisible());
    EXPECT_EQ(d.height(), avant);
  }
  // The last turn leaves the light theme set, so the dark one is put back for the tests that
  // follow.
  poserTheme(false);
}

TEST(DialogueExport, LeChoixCliqueEstCeluiQuiSAllume) {
  Projet projet = projetAvecVideo(QStringLiteral("Essai"), QStringLiteral("/nulle/part/a.mp4"), 3, 60);
  DialogueExport d(projet);
  for (const char* rangee : {"resolutions", "cadences", "qualites"}) {
    SCOPED_TRACE(rangee);
    auto* choix = d.findChild<QWidget*>(QString::fromLatin1(rangee));
    ASSERT_NE(choix, nullptr);
    const QList<ChoiceButton*> boutons = choix->findChildren<ChoiceButton*>();
    ASSERT_GE(boutons.size(), 2);
    // The last first, so that every button goes from off to on, the initial one too.
    for (qsizetype i = boutons.size() - 1; i >= 0; --i) {
      boutons.at(i)->click();
      // Exactly one button of the row is lit after each click, the one clicked.
      for (qsizetype j = 0; j < boutons.size(); ++j) EXPECT_EQ(boutons.at(j)->selected(), i == j) << i << " " << j;
    }
  }
  // The third resolution must reach both the options given to the render and the size shown.
  d.findChild<QWidget*>(QStringLiteral("resolutions"))->findChildren<ChoiceButton*>().at(2)->click();
  EXPECT_EQ(d.options().resolution, ResolutionExport::p720);
  EXPECT_EQ(d.findChild<Stat*>(QStringLiteral("image"))->valueLabel()->text(), QStringLiteral("1280×720"));
}

TEST(DialogueExport, ProposeLeDossierDesVideosDuSysteme) {
  QTemporaryDir racine;
  const QString films = racine.filePath(QStringLiteral("Films"));
  ASSERT_TRUE(QDir().mkpath(films));
  // A null result means the variable was not set, which is not the same as empty; the end of the
  // test restores either state.
  const QByteArray avant = qgetenv("XDG_VIDEOS_DIR");
  // Set before the dialog is built, since its initial folder is what is being tested.
  qputenv("XDG_VIDEOS_DIR", QFile::encodeName(films));
  DialogueExport d(projetAvecVideo(QStringLiteral("Essai"), QStringLiteral("/nulle/part/a.mp4"), 3));
  EXPECT_EQ(d.dossier(), films);
  EXPECT_EQ(d.cheminSortie(), films + QStringLiteral("/Essai.mp4"));
  if (avant.isNull()) qunsetenv("XDG_VIDEOS_DIR"); else qputenv("XDG_VIDEOS_DIR", avant);
}

TEST(DialogueExport, NeSeFermePasPendantLeRenduEtLAnnulationRevientAuxReglages) {
  QTemporaryDir dossier;
  RenduTenu rendu;
  Projet projet = projetAvecVideo(QStringLiteral("Essai"), QStringLiteral("/nulle/part/a.mp4"), 3);
  DialogueExport d(projet, rendu.services());
  d.fixerDossier(dossier.path());
  d.show();
  QTest::mouseClick(d.boutonExporter(), Qt::LeftButton);
  // The click only starts the export; the fake's single progress report has been made by the time
  // the loop sees commence.
  ASSERT_TRUE(patienter([&] { return rendu.commence; }));
  EXPECT_EQ(d.phase(), DialogueExport::Phase::rendu);
  // From the fake's report: 0.42 gives 42 %, and 65000 ms is 65 seconds, written 1:05.
  EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("ligneProgression"))->text(), QStringLiteral("42 % · encore 1:05 environ"));
  // Escape and the window's close leave it open.
  QTest::keyClick(&d, Qt::Key_Escape);
  // Escape, close() and reject() are separate ways out, and the render must hold the dialog open
  // against all three.
  d.close();
  EXPECT_TRUE(d.isVisible());
  d.reject();
  EXPECT_TRUE(d.isVisible());
  QTest::mouseClick(d.findChild<QWidget*>(QStringLiteral("annuler")), Qt::LeftButton);
  // The fake notices the cancellation only at its next poll, so the return to the settings has to
  // be waited for.
  ASSERT_TRUE(patienter([&] { return d.phase() == DialogueExport::Phase::reglages; }));
  EXPECT_EQ(d.champNom()->text(), QStringLiteral("Essai"));
  EXPECT_FALSE(QFile::exists(dossier.filePath(QStringLiteral("Essai.mp4"))));
  // The same call that was refused during the render closes the dialog now that the settings are
  // back.
  d.reject();
  EXPECT_FALSE(d.isVisible());
}

TEST(DialogueExport, FiniPuisEchecPuisReessayer) {
  QTemporaryDir dossier;
  const struct {
    RenduTenu::Fin fin;
    DialogueExport::Phase phase;
    const char* message;
  } cas[] = {
      {RenduTenu::Fin::reussite, DialogueExport::Phase::fini, ""},
      {RenduTenu::Fin::sourceCourte, DialogueExport::Phase::fini, ""},
      {RenduTenu::Fin::echec, DialogueExport::Phase::erreur, "FFmpeg est introuvable."},
      {RenduTenu::Fin::inattendue, DialogueExport::Phase::erreur, "Le rendu a échoué : disque plein"},
  };
  // The fake is new for each case, so an ending left from the previous one cannot finish the next
  // render at once.
  for (const auto& c : cas) {
    RenduTenu rendu;
    DialogueExport d(projetAvecVideo(QStringLiteral("Essai"), QStringLiteral("/nulle/part/a.mp4"), 3), rendu.services());
    d.fixerDossier(dossier.path());
    d.show();
    QTest::mouseClick(d.boutonExporter(), Qt::LeftButton);
    ASSERT_TRUE(patienter([&] { return rendu.commence; }));
    // Releases the polling loop, and only after the render has begun, so the dialog has gone
    // through its render phase.
    rendu.fin = c.fin;
    ASSERT_TRUE(patienter([&] { return d.phase() == c.phase; })) << c.message;
    EXPECT_EQ(d.message(), QString::fromUtf8(c.message));
    if (c.phase == DialogueExport::Phase::erreur) {
      // message() keeps plain spaces while the label gets the no-break ones, so only the label's
      // expected text is converted.
      EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("texteErreur"))->text(), frenchNoBreakSpaces(QString::fromUtf8(c.message)));
      QTest::mouseClick(d.findChild<QWidget*>(QStringLiteral("reessayer")), Qt::LeftButton);
      // Checked without waiting: the return to the settings happens within the click.
      EXPECT_EQ(d.phase(), DialogueExport::Phase::reglages);
    } else {
      // The fake writes no file, so the name stays free and the shared folder gives the same path
      // in each case.
      EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("cheminFini"))->text(), dossier.filePath(QStringLiteral("Essai.mp4")));
      // A source that read shorter than probed is named beside the kept film, and only then.
      const bool courte = c.fin == RenduTenu::Fin::sourceCourte;
      EXPECT_EQ(d.findChild<QWidget*>(QStringLiteral("avertissementsRendu"))->isVisible(), courte);
      if (courte) {
        EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("texteAvertissements"))->text(), frenchNoBreakSpaces(kSourceCourte));
      }
      // As tall as what it shows: nothing scrolls out of the finished view.
      QCoreApplication::processEvents();
      EXPECT_EQ(d.findChild<QScrollArea*>()->verticalScrollBar()->maximum(), 0) << d.height();
      d.close();
      EXPECT_FALSE(d.isVisible());
    }
  }
}

// Whatever the user types, the film is a visible file of the chosen folder: never a hidden one.
TEST(DialogueExport, LeNomTapeDonneUnFichierVisibleDuDossier) {
  struct Cas {
    const char* tape;
    const char* fichier;
  };
  // Slashes become spaces, then leading dots and blanks go: "../../x" leaves "x". When nothing is
  // left, as with "...", the name is "Montage". Dots further in stay, so "v1.2 final." keeps its
  // last one before the extension.
  const Cas cas[] = {
      {"../../x", "x.mp4"},         {".cache", "cache.mp4"},     {" . .démo", "démo.mp4"},
      {"...", "Montage.mp4"},       {"./", "Montage.mp4"},       {"a/../b", "a .. b.mp4"},
      {"v1.2 final.", "v1.2 final..mp4"}, {"Démo: essai", "Démo  essai.mp4"},
  };
  poserTheme(false);
  QTemporaryDir dossier;
  DialogueExport d(projetAvecVideo(QStringLiteral("Essai"), QStringLiteral("/nulle/part/a.mp4"), 3));
  // The folder is empty, so no number is added and the names can be compared directly.
  d.fixerDossier(dossier.path());
  for (const Cas& c : cas) {
    d.champNom()->setText(QString::fromUtf8(c.tape));
    EXPECT_EQ(d.cheminSortie(), dossier.filePath(QString::fromUtf8(c.fichier))) << c.tape;
  }
}

TEST(DialogueExport, LaSortieNeRemplacePasUnFichierNiUneSource) {
  QTemporaryDir dossier;
  for (const char* nom : {"Montage.mp4", "Montage (2).mp4"}) {
    QFile f(dossier.filePath(QString::fromUtf8(nom)));
    // Opening for writing creates the file, and an empty one is enough to take the name.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  // Numbering starts at 2, which is taken as well, so the first free name carries 3.
  EXPECT_EQ(cheminSortieLibre(dossier.path(), QStringLiteral("Montage")), dossier.filePath(QStringLiteral("Montage (3).mp4")));
  EXPECT_EQ(cheminSortieLibre(dossier.path(), QStringLiteral("Autre")), dossier.filePath(QStringLiteral("Autre.mp4")));
  // A source that is missing now still keeps its name: the export does not take its place.
  EXPECT_EQ(cheminSortieLibre(dossier.path(), QStringLiteral("Prise"), {dossier.filePath(QStringLiteral("Prise.mp4"))}),
            dossier.filePath(QStringLiteral("Prise (2).mp4")));
}

}  // namespace

// The screen under the dialog may go while it is open (the window closed): whoever waits for the
// dialog is told it ended, by a close or by its destruction with its parent.
TEST(DialogueExport, LAttenteFinitQuandLeDialogueSeFermeOuDisparait) {
  poserTheme(false);
  const Projet projet = projetAvecVideo(QStringLiteral("Essai"), QStringLiteral("/nulle/part/a.mp4"), 3);
  for (const bool detruire : {false, true}) {
    // On the heap, so that one of the two turns can destroy it, and the dialog with it, while the
    // wait is still going on.
    auto parent = std::make_unique<QWidget>();
    parent->show();
    bool fini = false;
    // The lambda captures nothing and takes parameters instead: the closure is a temporary that
    // dies with this statement, while the coroutine's frame keeps its own copies of the pointer
    // and references.
    QCoro::Task<> attente = [](QWidget* p, const Projet& pr, bool& f) -> QCoro::Task<> {
      co_await ouvrirExport(p, pr);
      f = true;
    }(parent.get(), projet, fini);
    // The coroutine has already run up to its wait, so the dialog exists as a child of the parent.
    auto* dialogue = parent->findChild<DialogueExport*>();
    ASSERT_NE(dialogue, nullptr);
    if (detruire)
      parent.reset();
    else
      dialogue->reject();
    // The wait is bounded, so an ending that goes unreported fails the test and does not hang it.
    EXPECT_TRUE(patienter([&] { return fini; }, 5000)) << (detruire ? "détruit" : "fermé");
  }
}
