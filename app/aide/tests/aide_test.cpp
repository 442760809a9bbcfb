/*
 * Drives the help screen and its menu as real widgets, with clicks, wheel events and triggered
 * actions, then reads back text, visibility, geometry and navigation depth. Screen tests build a
 * Page around the screen alone, while the menu fixture places the menu inside a navigator, so that
 * its entries have somewhere to open. Widgets are looked up by object name, which makes those
 * names part of what is tested. The palette is shared by the whole process, so tests that switch
 * it put the dark one back before they end.
 */
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <app/aide/comment_ca_marche.h>
#include <app/apparence/controles/menu_orvane.h>
#include <app/apparence/controles/panel_colours.h>
#include <app/apparence/controles/themed_text.h>
#include <app/aide/menu_aide.h>
#include <app/navigation/navigateur.h>
#include <app/test_support/ui_test_support.h>
#include <app/apparence/theme_orvane.h>

namespace {

using orvane_ui_test::poserTheme;
using orvane_ui_test::ThemeDeTest;
using orvane_ui_test::viderSuppressions;

// Keeps the event loop turning until the condition holds, for ten seconds at most, and returns
// whether it did.
bool attendre(const std::function<bool()>& fait) { return QTest::qWaitFor(fait, 10000); }


QStringList texte(const QList<ThemedText*>& vues) {
  QStringList textes;
  for (const ThemedText* vue : vues) textes.append(vue->text());
  return textes;
}

// The steps as read: each badge's number and its paragraph without markup.
struct Etapes {
  QStringList numeros;
  QStringList paragraphes;
};

// Badges and paragraphs come from two separate searches and are matched by position only, so
// callers compare the list sizes before relying on the pairing.
Etapes etapes(const QWidget* vue) {
  Etapes lues;
  for (const QWidget* pastille : vue->findChildren<QWidget*>(QStringLiteral("numeroEtape"))) lues.numeros.append(pastille->accessibleName());
  for (const QLabel* etape : vue->findChildren<QLabel*>(QStringLiteral("etape"))) {
    lues.paragraphes.append(QTextDocumentFragment::fromHtml(etape->text()).toPlainText());
  }
  return lues;
}

// The page a window shows, in the palette in effect.
class Page : public QWidget {
 public:
  // The palette is taken once, here, so a test that wants another theme must set it before
  // building the page. Processing events at the end lets the first layout happen before positions
  // are read.
  explicit Page(QSize taille) {
    setAutoFillBackground(true);
    setPalette(orvaneTheme());
    auto* colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(0, 0, 0, 0);
    ecran = new CommentCaMarcheScreen(this);
    colonne->addWidget(ecran);
    resize(taille);
    show();
    QCoreApplication::processEvents();
  }
  CommentCaMarcheScreen* ecran;
};

TEST(CommentCaMarche, OpensOnRecordingWithOneTabPerSectionAndTheirNumberedSteps) {
  Page page({900, 700});
  QTabBar* onglets = page.ecran->onglets();
  ASSERT_EQ(onglets->count(), 2);
  EXPECT_EQ(onglets->tabText(0), QStringLiteral("Enregistrer"));
  EXPECT_EQ(onglets->tabText(1), QStringLiteral("Monter une vidéo"));
  EXPECT_EQ(page.ecran->rubriqueCourante(), 0);
  EXPECT_EQ(page.ecran->findChild<ThemedText*>(QStringLiteral("titre"))->text(), QStringLiteral("Comment ça marche"));

  // The paragraphs are plain text, so bold markup plays no part in the comparison; astuces is the
  // number of tips expected under the section.
  struct Cas {
    int onglet;
    QStringList numeros;
    QString premiere;
    QString derniere;
    QString exemple;
    int astuces;
  };
  const Cas cas[] = {
      {0, {"1", "2", "3", "4"},
       QStringLiteral("Régler. Choisissez l'écran, le micro (ou aucun son), puis le compte à rebours dans les réglages."),
       QStringLiteral("Arrêter. Le même bouton, ou Ctrl+Alt+S. La prise s'affiche avec son aperçu."),
       QStringLiteral("Exemple : un tutoriel de 3 minutes"), 2},
      {1, {"1", "2", "3", "4", "5", "6"},
       QStringLiteral("Ouvrir l'éditeur. « Monter cette vidéo » sur une prise, ou « Importer et monter » depuis "
                      "l'accueil pour partir de vos fichiers."),
       QStringLiteral("Exporter. « Exporter » : nom, dossier, résolution, qualité. La taille estimée s'affiche avant de "
                      "lancer."),
       QStringLiteral("Exemple : une démonstration accélérée avec musique"), 3},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.onglet);
    // Clicking the tab itself covers the link from the tab bar to the screen. The first case
    // clicks the tab that is already current, which must leave its section showing.
    QTest::mouseClick(onglets, Qt::LeftButton, {}, onglets->tabRect(c.onglet).center());
    EXPECT_EQ(page.ecran->rubriqueCourante(), c.onglet);
    QWidget* vue = page.ecran->vueRubrique(c.onglet);
    EXPECT_TRUE(vue->isVisible());
    // With two sections, 1 - onglet is the other one: 0 gives 1 and 1 gives 0.
    EXPECT_FALSE(page.ecran->vueRubrique(1 - c.onglet)->isVisible());
    const Etapes lues = etapes(vue);
    EXPECT_EQ(lues.numeros, c.numeros);
    // This must stop the test on a mismatch, since front() and back() below need a list that is
    // not empty.
    ASSERT_EQ(lues.paragraphes.size(), c.numeros.size());
    EXPECT_EQ(lues.paragraphes.front(), c.premiere);
    EXPECT_EQ(lues.paragraphes.back(), c.derniere);
    EXPECT_EQ(vue->findChild<ThemedText*>(QStringLiteral("titreExemple"))->text(), c.exemple);
    const QStringList lignes = texte(vue->findChildren<ThemedText*>(QStringLiteral("ligneExemple")));
    EXPECT_EQ(lignes.size(), 3);
    for (const QString& ligne : lignes) EXPECT_TRUE(ligne.startsWith(QStringLiteral("• "))) << ligne.toStdString();
    EXPECT_EQ(vue->findChildren<ThemedText*>(QStringLiteral("astuce")).size(), c.astuces);
    // The introduction is compared with the section table rather than a literal, so rewording it
    // there needs no change here.
    EXPECT_EQ(vue->findChild<ThemedText*>(QStringLiteral("introduction"))->text(), rubriquesAide()[c.onglet].introduction);
  }
}

TEST(CommentCaMarche, EachStepReadsItsTitleAndAPeriodInBoldThenItsText) {
  Page page({900, 700});
  const QList<QLabel*> lues = page.ecran->vueRubrique(1)->findChildren<QLabel*>(QStringLiteral("etape"));
  const Rubrique& montage = rubriquesAide()[1];
  ASSERT_EQ(lues.size(), montage.etapes.size());
  for (int i = 0; i < lues.size(); ++i) {
    SCOPED_TRACE(i);
    QTextDocument document;
    document.setHtml(lues[i]->text());
    const QString attendu = montage.etapes[i].titre + QStringLiteral(". ") + montage.etapes[i].texte;
    ASSERT_EQ(document.toPlainText(), attendu);
    // First position after the title, its period and the space. For a title of 8 characters, bord
    // is 10: the period is character 8 and the space is character 9, counting from 0.
    const int bord = static_cast<int>(montage.etapes[i].titre.size()) + 2;
    QTextCursor curseur(&document);
    // A cursor reports the format of the character before it. With bord at 10, positions 1 and 9
    // read the first letter and the period, both bold, while 11 and the end read the text, which
    // is not. Position 10 would read the space, whose weight is left free.
    for (const int position : {1, bord - 1, bord + 1, static_cast<int>(attendu.size())}) {
      curseur.setPosition(position);
      EXPECT_EQ(curseur.charFormat().fontWeight() >= QFont::Bold, position < bord) << position;
    }
  }
}

TEST(CommentCaMarche, ASidewaysSwipeChangesTheSectionAndAnUpwardOneDoesNot) {
  // Angles are in eighths of a degree, so 120 is one usual wheel notch. A negative x moves to the
  // next section, half a notch moves nothing, and a swipe beyond the last section stays there.
  struct Cas {
    const char* nom;
    QPoint angle;
    int depart;
    int arrivee;
  };
  const Cas cas[] = {
      {"to the next", {-120, 0}, 0, 1},
      {"to the previous", {120, 0}, 1, 0},
      {"past the last", {-120, 0}, 1, 1},
      {"vertical", {0, -240}, 0, 0},
      {"too short a swipe", {-60, 0}, 0, 0},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    // A new page for each case keeps any movement one swipe has left behind from counting in the
    // next.
    Page page({900, 700});
    page.ecran->choisirRubrique(c.depart);
    // What the section's view leaves to its screen: Qt hands a synthesised wheel event to its
    // receiver only.
    const QPointF ici = page.ecran->rect().center();
    // The pixel delta is null and there is no scroll phase, as with a plain mouse wheel, so the
    // screen has only the angle to decide from.
    QWheelEvent roue(ici, page.ecran->mapToGlobal(ici), QPoint(), c.angle, Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(page.ecran, &roue);
    EXPECT_EQ(page.ecran->rubriqueCourante(), c.arrivee);
    EXPECT_TRUE(page.ecran->vueRubrique(c.arrivee)->isVisible());
  }
}

TEST(CommentCaMarche, TheColumnIsCentredAtMost720WideAndUsesANarrowWindowWhole) {
  // One width on each side of the limit and one at it: with no scroll bar taking room, 1200 is
  // capped at 720, 760 gives exactly 720 and 500 gives 460.
  for (const int fenetre : {1200, 760, 500}) {
    SCOPED_TRACE(fenetre);
    Page page({fenetre, 700});
    auto* vue = qobject_cast<QAbstractScrollArea*>(page.ecran->vueRubrique(0));
    ASSERT_NE(vue, nullptr);
    QWidget* colonne = vue->findChild<QWidget*>(QStringLiteral("colonneRubrique"));
    // The page's margins are 20 pixels on either side.
    const int attendue = std::min(720, vue->viewport()->width() - 40);
    ASSERT_TRUE(attendre([&] { return colonne->width() == attendue; })) << colonne->width() << " " << attendue;
    const QRect cadre(colonne->mapTo(vue->viewport(), QPoint()), colonne->size());
    // QRect rounds its centre down, hence the tolerance: a column of 720 in a viewport of 1200
    // runs from 240 to 959, so its centre is 599 against 600.
    EXPECT_NEAR(cadre.center().x(), vue->viewport()->width() / 2, 1);
  }
}

// A navigator whose first page holds the menu, as the recorder's header does.
class MenuFixture : public testing::Test {
 protected:
  void TearDown() override {
    viderSuppressions();
    poserTheme(false);
  }

  // The order of these three members matters. The navigator's initialiser uses the theme and
  // assigns menu, so both must be initialised before it; declared later, menu would be reset to
  // null. Destruction runs the other way, so the widgets go before the theme they were given.
  std::unique_ptr<ThemeDeTest> theme = std::make_unique<ThemeDeTest>();
  MenuAide* menu = nullptr;
  std::unique_ptr<Navigateur> navigateur = [this] {
    auto premiere = std::make_unique<QWidget>();
    // The page owns the menu, and the fixture's pointer only borrows it.
    menu = new MenuAide(*theme->theme, premiere.get());
    auto vue = std::make_unique<Navigateur>(std::move(premiere));
    vue->resize(900, 700);
    vue->show();
    return vue;
  }();

  // Gives null for an unknown name, and the tests use the result directly, so names must match the
  // menu's object names.
  QAction* entree(const char* nom) const { return menu->menu()->findChild<QAction*>(QLatin1String(nom)); }
  // What the menu shows when it opens.
  QStringList libelles() const {
    // Emitted by hand, the signal lets the menu refresh its labels without a popup being opened.
    emit menu->menu()->aboutToShow();
    QStringList textes;
    for (const QAction* action : menu->menu()->actions()) textes.append(action->text());
    return textes;
  }
};

TEST_F(MenuFixture, ListsItsThreeEntriesUnderAMoreButton) {
  EXPECT_EQ(menu->toolTip(), QStringLiteral("Aide"));
  EXPECT_EQ(menu->popupMode(), QToolButton::InstantPopup);
  EXPECT_NE(qobject_cast<MenuOrvane*>(menu->menu()), nullptr);
  QStringList noms;
  for (const QAction* action : menu->menu()->actions()) noms.append(action->objectName());
  EXPECT_EQ(noms, (QStringList{"aide", "theme", "apropos"}));
  EXPECT_EQ(libelles(), (QStringList{"Comment ça marche", "Mode clair", "À propos d'Orvane"}));
}

// plateformeClaire is the platform's own preference, which matters when the starting mode is
// systeme. In system_light the entry first reads "Mode sombre"; triggering it stores the explicit
// mode sombre, and the entry then reads "Mode clair".
struct CasTheme {
  const char* nom;
  ModeTheme depart;
  bool plateformeClaire;
  QString libelle;
  ModeTheme arrivee;
  QString suivant;
};
// GoogleTest finds this overload by argument type and prints the case's name in its messages
// instead of the raw bytes.
void PrintTo(const CasTheme& c, std::ostream* out) { *out << c.nom; }

class BasculeTheme : public testing::TestWithParam<CasTheme> {};

TEST_P(BasculeTheme, OffersTheOtherPaletteAndSwitchesToItAtOnce) {
  const CasTheme& c = GetParam();
  ThemeDeTest theme(c.plateformeClaire);
  // Choosing a mode is asynchronous, so the test waits for the starting mode to be in place before
  // building the menu.
  QCoro::waitFor(theme.theme->choisir(c.depart));
  QWidget page;
  auto* menu = new MenuAide(*theme.theme, &page);
  QAction* bascule = menu->menu()->findChild<QAction*>(QStringLiteral("theme"));
  emit menu->menu()->aboutToShow();
  EXPECT_EQ(bascule->text(), c.libelle);
  bascule->trigger();
  // No event is processed after the trigger: the mode, the palette and the stored preference must
  // all have changed by the time it returns.
  EXPECT_EQ(theme.theme->mode(), c.arrivee);
  EXPECT_EQ(themeClair(), c.arrivee == ModeTheme::clair);
  EXPECT_EQ(theme.preferences()->value(QStringLiteral("orvane.theme")).toString(), nomMode(c.arrivee));
  emit menu->menu()->aboutToShow();
  EXPECT_EQ(bascule->text(), c.suivant);
  poserTheme(false);
}

// The last argument names each test after its case; GoogleTest accepts only letters, digits and
// underscores there.
INSTANTIATE_TEST_SUITE_P(
    Modes, BasculeTheme,
    testing::Values(CasTheme{"dark", ModeTheme::sombre, false, "Mode clair", ModeTheme::clair, "Mode sombre"},
                    CasTheme{"light", ModeTheme::clair, false, "Mode sombre", ModeTheme::sombre, "Mode clair"},
                    CasTheme{"system_light", ModeTheme::systeme, true, "Mode sombre", ModeTheme::sombre, "Mode clair"},
                    CasTheme{"system_dark", ModeTheme::systeme, false, "Mode clair", ModeTheme::clair, "Mode sombre"}),
    [](const testing::TestParamInfo<CasTheme>& info) { return std::string(info.param.nom); });

TEST_F(MenuFixture, TheHelpEntryPushesTheHelpScreenAndItsBackButtonPopsIt) {
  entree("aide")->trigger();
  ASSERT_EQ(navigateur->profondeur(), 2);
  auto* ecran = qobject_cast<CommentCaMarcheScreen*>(navigateur->pageCourante());
  ASSERT_NE(ecran, nullptr);
  EXPECT_EQ(ecran->rubriqueCourante(), 0);
  auto* retour = ecran->findChild<QAbstractButton*>(QStringLiteral("retour"));
  ASSERT_NE(retour, nullptr);
  QTest::mouseClick(retour, Qt::LeftButton, {}, retour->rect().center());
  EXPECT_EQ(navigateur->profondeur(), 1);
  // Opened again, it starts from the first section.
  entree("aide")->trigger();
  ecran = qobject_cast<CommentCaMarcheScreen*>(navigateur->pageCourante());
  ASSERT_NE(ecran, nullptr);
  EXPECT_EQ(ecran->rubriqueCourante(), 0);
  navigateur->pop();
}

TEST_F(MenuFixture, OpeningTheHelpScreenCompletesWhenItLeaves) {
  // The screen is pushed during the call itself, before anything waits on the task, which then
  // stays pending for as long as the screen is open.
  auto tache = ouvrirCommentCaMarche(menu);
  ASSERT_EQ(navigateur->profondeur(), 2);
  EXPECT_FALSE(tache.isReady());
  navigateur->pop();
  EXPECT_TRUE(attendre([&] { return tache.isReady(); }));
  // Without any navigator there is nothing to push on.
  QWidget seul;
  // The installed navigator is shared state, so it is saved and put back. The check in between is
  // an EXPECT, which does not leave the test early and skip the restoring line.
  const auto installe = cleNavigateur.navigateur();
  cleNavigateur.installer(nullptr);
  auto rien = ouvrirCommentCaMarche(&seul);
  EXPECT_TRUE(rien.isReady());
  cleNavigateur.installer(installe);
}

TEST_F(MenuFixture, TheAboutEntryOpensTheSheetOverTheWindow) {
  entree("apropos")->trigger();
  QWidget* voile = nullptr;
  // The sheet may take some turns of the event loop to appear, so the search is repeated and keeps
  // what it finds in voile.
  ASSERT_TRUE(attendre([&] { return (voile = navigateur->findChild<QWidget*>(QStringLiteral("aPropos"))) != nullptr; }));
  EXPECT_EQ(voile->parentWidget(), navigateur.get());
  // The sheet is a child of the navigator and not a page pushed on it, so the depth stays at 1.
  EXPECT_EQ(navigateur->profondeur(), 1);
  QTest::keyClick(voile, Qt::Key_Escape);
  viderSuppressions();
  EXPECT_EQ(navigateur->findChild<QWidget*>(QStringLiteral("aPropos")), nullptr);
}

TEST(CommentCaMarche, Screenshots) {
  // The directory macro must expand to a string literal, as QStringLiteral takes nothing else.
  const QString dossier = QStringLiteral(ORVANE_SCREENSHOTS_DIR);
  ASSERT_TRUE(QDir().mkpath(dossier));
  struct Cas {
    bool clair;
    int onglet;
    const char* fichier;
  };
  for (const Cas& c : {Cas{false, 0, "aide_sombre.png"}, Cas{true, 0, "aide_clair.png"}, Cas{false, 1, "aide_montage_sombre.png"},
                       Cas{true, 1, "aide_montage_clair.png"}}) {
    poserTheme(c.clair);
    Page page({900, 760});
    page.ecran->choisirRubrique(c.onglet);
    QCoreApplication::processEvents();
    const QImage image = page.grab().toImage();
    // A point 3 pixels in from the bottom left corner lies in the page's margin, so it shows the
    // bare background and proves the palette was applied.
    EXPECT_EQ(image.pixelColor(3, image.height() - 3), PanelColours::of(c.clair).pageBackground);
    const QString chemin = QDir(dossier).filePath(QLatin1String(c.fichier));
    EXPECT_TRUE(image.save(chemin)) << chemin.toStdString();
  }
  poserTheme(false);
}

}  // namespace
