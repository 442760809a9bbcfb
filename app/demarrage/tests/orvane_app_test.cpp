/*
 * Checks the root widget alone, with a fake session and counted screens, then the start-up
 * sequence that ends by showing it. A flip of FausseSession travels through its SourceSession to
 * the root, which reads the state again and replaces its home if the key changed. The theme tests
 * change the theme and compare the palettes that widgets end up with. The start-up tests suspend a
 * step on Declencheur's signal, to look at the root, or destroy it, halfway through.
 */
#include <gtest/gtest.h>

#include <QCoro/QCoroSignal>
#include <QAbstractItemView>
#include <QComboBox>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <stdexcept>

#include <app/demarrage/demarrage.h>
#include <app/navigation/navigateur.h>
#include <app/demarrage/orvane_app.h>
#include <app/test_support/ui_test_support.h>
#include <app/apparence/theme_orvane.h>

namespace {

using orvane_ui_test::attendre;
using orvane_ui_test::ThemeDeTest;
using orvane_ui_test::viderSuppressions;

// A session whose signed-in state the test flips.
class FausseSession : public QObject {
  Q_OBJECT
 public:
  // Writing this directly changes the state without telling anyone, which suits a test that sets
  // it before the root is shown.
  bool connecte = false;
  void basculer(bool valeur) {
    // The state changes before the signal, because a listener reads connecte while the signal is
    // being delivered.
    connecte = valeur;
    emit aChange();
  }
  void notifier() { emit aChange(); }
  // Both functions keep a pointer to this object, so the session must outlive the root that uses
  // them.
  OrvaneApp::SourceSession source() {
    return {[this] { return connecte; },
            [this](QObject* contexte, std::function<void()> changement) {
              // With contexte as the receiver, the connection ends when that object is destroyed,
              // and changement is not called after that.
              return QObject::connect(this, &FausseSession::aChange, contexte, std::move(changement));
            }};
  }
 signals:
  void aChange();
};

// A home screen that counts itself and holds some state of its own.
struct Fabriques {
  int enregistreurs = 0;
  int connexions = 0;
  OrvaneApp::Accueils accueils() {
    return {[this] {
              ++enregistreurs;
              auto ecran = std::make_unique<QWidget>();
              // The number tells one instance from the next: "enregistreur2" can only be the
              // second screen built.
              ecran->setObjectName(QStringLiteral("enregistreur%1").arg(enregistreurs));
              return ecran;
            },
            [this] {
              ++connexions;
              auto ecran = std::make_unique<QWidget>();
              ecran->setObjectName(QStringLiteral("connexion%1").arg(connexions));
              return ecran;
            }};
  }
};

class Racine : public testing::Test {
 protected:
  ThemeDeTest theme;
  FausseSession session;
  Fabriques fabriques;
  // Declared last because its initialiser uses the three members above, and destroyed first for
  // the same reason.
  std::unique_ptr<OrvaneApp> racine =
      std::make_unique<OrvaneApp>(fabriques.accueils(), *theme.theme, session.source());
};

TEST_F(Racine, ShowsNothingButThePageBeforeTheStartUpEnds) {
  EXPECT_EQ(racine->navigateur(), nullptr);
  EXPECT_EQ(racine->accueil(), nullptr);
  // The factories are not called before montrer, so no screen is built for a session whose state
  // is still unknown.
  EXPECT_EQ(fabriques.connexions + fabriques.enregistreurs, 0);
  EXPECT_EQ(racine->windowTitle(), QStringLiteral("Orvane"));
  EXPECT_EQ(racine->locale(), QLocale(QLocale::English, QLocale::UnitedStates));
}

TEST_F(Racine, ASessionFlipReplacesTheHomeAndDropsItsState) {
  racine->montrer();
  EXPECT_EQ(cleNavigateur.navigateur(), racine->navigateur());
  EXPECT_EQ(racine->cleAccueil(), OrvaneApp::kCleConnexion);
  QPointer<QWidget> connexion = racine->accueil();
  ASSERT_TRUE(connexion);
  EXPECT_EQ(connexion->objectName(), QStringLiteral("connexion1"));

  session.notifier();  // no change of state: the same screen stays
  EXPECT_EQ(racine->accueil(), connexion.data());

  session.basculer(true);
  EXPECT_EQ(racine->cleAccueil(), OrvaneApp::kCleEnregistreur);
  EXPECT_EQ(racine->accueil()->objectName(), QStringLiteral("enregistreur1"));
  // The replaced screen is deleted later; the QPointer turns null only once the pending deletions
  // are flushed.
  viderSuppressions();
  EXPECT_FALSE(connexion);

  QPointer<QWidget> enregistreur = racine->accueil();
  // Signing out and in again must not bring the old screen back: the second sign-in builds
  // "enregistreur2".
  session.basculer(false);
  session.basculer(true);
  viderSuppressions();
  EXPECT_FALSE(enregistreur);
  EXPECT_EQ(racine->accueil()->objectName(), QStringLiteral("enregistreur2"));
  // One sign-in screen from montrer and one from the sign-out above.
  EXPECT_EQ(fabriques.connexions, 2);
}

TEST_F(Racine, EmptyFactoriesGiveEmptyPages) {
  session.connecte = true;
  OrvaneApp vide({}, *theme.theme, session.source());
  vide.montrer();
  ASSERT_NE(vide.accueil(), nullptr);
  EXPECT_EQ(vide.cleAccueil(), OrvaneApp::kCleEnregistreur);
  EXPECT_TRUE(vide.accueil()->children().isEmpty());
}

// A view that reads themeClair itself and counts its rebuilds.
class VueTheme : public QWidget, public Reconstructible {
 public:
  using QWidget::QWidget;
  // One entry per rebuild, holding the theme seen at that moment, so a single list checks both the
  // count and the value.
  std::vector<bool> vus;
  void reconstruire() override { vus.push_back(themeClair()); }
};

TEST_F(Racine, AThemeChangeRepaintsTheRootAtOnceAndItsViewsAfterTheNextFrame) {
  racine->montrer();
  racine->resize(300, 200);
  racine->show();
  auto* vue = new VueTheme(racine->accueil());
  // Nested in the first view, to check that the rebuild goes down the tree and reaches each view
  // once, not once more through its parent.
  auto* sousVue = new VueTheme(vue);

  QCoro::waitFor(theme.theme->choisir(ModeTheme::clair));
  EXPECT_EQ(racine->palette().color(QPalette::Window), PaletteOrvane::clair().fond);
  // The root's palette has already changed here while the views have not been rebuilt yet.
  EXPECT_TRUE(vue->vus.empty());

  ASSERT_TRUE(attendre([&] { return !sousVue->vus.empty(); }));
  EXPECT_EQ(vue->vus, std::vector<bool>{true});
  EXPECT_EQ(sousVue->vus, std::vector<bool>{true});
}

// A style sheet on the root hands its children the application's palette rather than the root's,
// so a drop-down list or a pop-up menu came out light in the dark theme.
TEST_F(Racine, WidgetsInsideTheRootAndItsPopUpsTakeTheThemesPalette) {
  racine->montrer();
  racine->resize(300, 200);
  racine->show();
  auto* liste = new QComboBox(racine->accueil());
  liste->addItem(QStringLiteral("Fondu"));
  // Has no parent, so it cannot inherit the root's palette and must get its colours from the
  // application.
  QMenu menu;
  for (const ModeTheme mode : {ModeTheme::sombre, ModeTheme::clair}) {
    QCoro::waitFor(theme.theme->choisir(mode));
    QCoreApplication::processEvents();
    const PaletteOrvane& attendue = mode == ModeTheme::clair ? PaletteOrvane::clair() : PaletteOrvane::sombre();
    EXPECT_EQ(liste->palette().color(QPalette::Window), attendue.fond);
    EXPECT_EQ(liste->view()->palette().color(QPalette::Base), attendue.surface);
    EXPECT_EQ(menu.palette().color(QPalette::Window), attendue.fond);
  }
}

TEST_F(Racine, ThePlatformsBrightnessReachesTheThemeOnlyInSystemMode) {
  racine->montrer();
  QCoro::waitFor(theme.theme->choisir(ModeTheme::sombre));
  // Created after the dark mode was chosen, so that change is not counted.
  QSignalSpy notifications(theme.theme.get(), &ThemeOrvane::aChange);
  // The platform turns light while the mode is dark: no notification, but the value is used once
  // the system mode is chosen below.
  theme.luminosite->basculer(true);
  EXPECT_EQ(notifications.count(), 0);
  EXPECT_FALSE(themeClair());

  QCoro::waitFor(theme.theme->choisir(ModeTheme::systeme));
  EXPECT_TRUE(themeClair());
  theme.luminosite->basculer(false);
  // One for the system mode, which turns the theme light, and one for the platform going dark
  // again.
  EXPECT_EQ(notifications.count(), 2);
  EXPECT_FALSE(themeClair());
  EXPECT_EQ(racine->palette().color(QPalette::Window), PaletteOrvane::sombre().fond);
}

// Its signal holds back a start-up step: a coroutine that awaits partir stays suspended until the
// test emits it.
class Declencheur : public QObject {
  Q_OBJECT
 signals:
  void partir();
};

// A home screen that counts the style changes it is sent while it lives.
class EcranStyle : public QWidget {
 public:
  explicit EcranStyle(int& changements) : _changements(changements) {}

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::StyleChange) ++_changements;
    return QWidget::event(e);
  }

 private:
  // A reference, because the count is read after the screen has been destroyed.
  int& _changements;
};

TEST(RacineFin, ItsScreensGoBeforeTheApplicationsStyleSheetIsCleared) {
  // Cleared over the screens, the sheet re-polished every widget of the editor on the way out.
  ThemeDeTest theme;
  FausseSession session;
  session.connecte = true;
  int changements = 0;
  auto racine = std::make_unique<OrvaneApp>(
      OrvaneApp::Accueils{[&] { return std::make_unique<EcranStyle>(changements); }, {}}, *theme.theme,
      session.source());
  racine->montrer();
  ASSERT_NE(racine->accueil(), nullptr);
  // Polishing happens here rather than later, so the style changes it may cause are wiped by the
  // reset of the counter below.
  racine->accueil()->ensurePolished();
  changements = 0;
  racine.reset();
  EXPECT_EQ(changements, 0);
  EXPECT_TRUE(qApp->styleSheet().isEmpty());
}

TEST(Demarrage, RunsItsStepsInOrderAndShowsTheRootLast) {
  ThemeDeTest theme;
  FausseSession session;
  OrvaneApp racine({}, *theme.theme, session.source());
  std::vector<std::string> faites;
  Declencheur declencheur;
  auto etape = [&faites](std::string nom) {
    // A lambda coroutine reads its captures from the closure, not from its own frame, so the
    // closure must live as long as the step runs; etapes keeps it. The name is copied, since the
    // parameter ends with the call to etape.
    return [&faites, nom]() -> QCoro::Task<> {
      faites.push_back(nom);
      co_return;
    };
  };
  EtapesDemarrage etapes{etape("theme"), etape("infos"),
                         [&]() -> QCoro::Task<> {
                           faites.push_back("session");
                           co_await qCoro(&declencheur, &Declencheur::partir);
                           faites.push_back("session faite");
                         },
                         etape("contacts")};

  // The task starts at once and runs up to its first suspension, inside the session step. The
  // three names are therefore there before any event is processed.
  auto tache = demarrer(&racine, etapes);
  EXPECT_EQ(faites, (std::vector<std::string>{"theme", "infos", "session"}));
  EXPECT_EQ(racine.navigateur(), nullptr);

  emit declencheur.partir();
  ASSERT_TRUE(attendre([&] { return racine.navigateur() != nullptr; }));
  EXPECT_EQ(faites, (std::vector<std::string>{"theme", "infos", "session", "session faite", "contacts"}));
  EXPECT_EQ(racine.cleAccueil(), OrvaneApp::kCleConnexion);
}

TEST(Demarrage, AFailingStepDoesNotStopTheOthers) {
  ThemeDeTest theme;
  FausseSession session;
  OrvaneApp racine({}, *theme.theme, session.source());
  bool contacts = false;
  // An empty function is accepted as a step and skipped.
  EtapesDemarrage etapes{{}, {},
                         []() -> QCoro::Task<> {
                           throw std::runtime_error("trousseau");
                           // Never reached, but it makes the lambda a coroutine: the exception is
                           // then stored in the task and comes out where it is awaited, not at the
                           // call.
                           co_return;
                         },
                         [&]() -> QCoro::Task<> {
                           contacts = true;
                           co_return;
                         }};
  QCoro::waitFor(demarrer(&racine, etapes));
  EXPECT_TRUE(contacts);
  EXPECT_NE(racine.navigateur(), nullptr);
}

TEST(Demarrage, ARootGoneBeforeTheEndIsLeftAlone) {
  ThemeDeTest theme;
  FausseSession session;
  Declencheur declencheur;
  auto racine = std::make_unique<OrvaneApp>(OrvaneApp::Accueils{}, *theme.theme, session.source());
  bool fini = false;
  EtapesDemarrage etapes{{}, {},
                         [&]() -> QCoro::Task<> { co_await qCoro(&declencheur, &Declencheur::partir); },
                         [&]() -> QCoro::Task<> {
                           fini = true;
                           co_return;
                         }};
  auto tache = demarrer(racine.get(), etapes);
  // The root dies while the session step is suspended. The contacts step must still run after the
  // signal, and the end of the start-up must not touch the destroyed root.
  racine.reset();
  emit declencheur.partir();
  ASSERT_TRUE(attendre([&] { return fini; }));
}

}  // namespace

#include "orvane_app_test.moc"
