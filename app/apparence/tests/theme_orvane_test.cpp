/*
 * Runs the theme object over a brightness source the test can flip and a preferences store of its
 * own. The tests cover what a load restores, what a choice notifies and stores, and which modes
 * follow the platform. The flag behind themeClair is global and outlives a test, so the tests set
 * it through poserTheme, charger or choisir before comparing it.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryFile>

#include <app/test_support/ui_test_support.h>
#include <app/apparence/theme_orvane.h>

namespace {

using orvane_ui_test::ThemeDeTest;

struct CasCharge {
  const char* name;
  std::optional<const char*> stocke;  // none: nothing stored
  bool plateformeClaire;
  ModeTheme mode;
  bool clair;
};

void PrintTo(const CasCharge& c, std::ostream* out) { *out << c.name; }

class ChargementTheme : public testing::TestWithParam<CasCharge> {};

TEST_P(ChargementTheme, TheStoredNameGivesItsPalette) {
  const CasCharge& cas = GetParam();
  ThemeDeTest test(cas.plateformeClaire);
  // Skipping the write leaves the key absent, which is a different case from storing an empty
  // string.
  if (cas.stocke) test.preferences()->setValue(QStringLiteral("orvane.theme"), QString::fromUtf8(*cas.stocke));
  orvane_ui_test::poserTheme(!cas.clair);  // themeClair starts on the other side
  QSignalSpy notifications(test.theme.get(), &ThemeOrvane::aChange);

  QCoro::waitFor(test.theme->charger());

  EXPECT_EQ(test.theme->mode(), cas.mode);
  EXPECT_EQ(test.theme->clair(), cas.clair);
  EXPECT_EQ(themeClair(), cas.clair);
  // Loading sets the flag silently; only a choice or a platform change may notify.
  EXPECT_EQ(notifications.count(), 0);
  const PaletteOrvane& attendue = cas.clair ? PaletteOrvane::clair() : PaletteOrvane::sombre();
  const QPalette palette = orvaneTheme();
  EXPECT_EQ(palette.color(QPalette::Window), attendue.fond);
  EXPECT_EQ(palette.color(QPalette::Highlight), attendue.accent);
  EXPECT_EQ(palette.color(QPalette::WindowText), attendue.texte);
}

// Fixed modes are paired with the opposite platform, so a platform value leaking in would show.
// The rows with unusable names have a light platform: falling back to systeme instead of sombre
// would come out light and fail.
INSTANTIATE_TEST_SUITE_P(
    Preferences, ChargementTheme,
    testing::Values(CasCharge{"clair", "clair", false, ModeTheme::clair, true},
                    CasCharge{"sombre", "sombre", true, ModeTheme::sombre, false},
                    CasCharge{"systeme_light_platform", "systeme", true, ModeTheme::systeme, true},
                    CasCharge{"systeme_dark_platform", "systeme", false, ModeTheme::systeme, false},
                    CasCharge{"capitalised", "Clair", true, ModeTheme::sombre, false},
                    CasCharge{"empty", "", true, ModeTheme::sombre, false},
                    CasCharge{"junk", "light", true, ModeTheme::sombre, false},
                    CasCharge{"nothing_stored", std::nullopt, true, ModeTheme::sombre, false}),
    [](const auto& info) { return std::string(info.param.name); });

// PaletteOrvane is filled by position, so two swapped colours would still compile. These values
// catch that for the roles checked here.
TEST(PaletteOrvane, HoldsTheTwoPalettesRoles) {
  EXPECT_EQ(PaletteOrvane::sombre().accent.rgba(), 0xFF7C5CFFu);
  EXPECT_EQ(PaletteOrvane::clair().accent.rgba(), 0xFF6A48F0u);
  EXPECT_EQ(PaletteOrvane::sombre().erreur.rgba(), 0xFFFF453Au);
  EXPECT_EQ(PaletteOrvane::clair().erreur.rgba(), 0xFFE5342Au);
  EXPECT_EQ(PaletteOrvane::sombre().menu.rgba(), 0xFF1F1F27u);
  EXPECT_EQ(PaletteOrvane::clair().menu.rgba(), 0xFFEEF0F5u);
  EXPECT_EQ(PaletteOrvane::sombre().separateur.rgba(), 0xFF2A2A34u);
  EXPECT_EQ(PaletteOrvane::clair().surface.rgba(), 0xFFFFFFFFu);
}

struct CasPlateforme {
  const char* name;
  ModeTheme mode;
  int notifications;
};

void PrintTo(const CasPlateforme& c, std::ostream* out) { *out << c.name; }

class ChangementPlateforme : public testing::TestWithParam<CasPlateforme> {};

TEST_P(ChangementPlateforme, NotifiesOnlyWhenFollowingThePlatform) {
  const CasPlateforme& cas = GetParam();
  ThemeDeTest test(false);
  QCoro::waitFor(test.theme->choisir(cas.mode));
  // For a fixed mode the flag must keep this value: sombre stays dark although the platform turns
  // light below.
  const bool avant = themeClair();
  // choisir has already notified once by now, so the spy is created after it to count only the
  // platform change.
  QSignalSpy notifications(test.theme.get(), &ThemeOrvane::aChange);

  test.luminosite->basculer(true);
  // The constructor of ThemeOrvane does not connect changee to systemeChange, so the test makes
  // the call itself.
  test.theme->systemeChange();

  EXPECT_EQ(notifications.count(), cas.notifications);
  EXPECT_EQ(themeClair(), cas.mode == ModeTheme::systeme ? true : avant);
}

INSTANTIATE_TEST_SUITE_P(Modes, ChangementPlateforme,
                         testing::Values(CasPlateforme{"sombre", ModeTheme::sombre, 0},
                                         CasPlateforme{"clair", ModeTheme::clair, 0},
                                         CasPlateforme{"systeme", ModeTheme::systeme, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ThemeOrvane, AChoiceNotifiesFirstThenStoresItsName) {
  ThemeDeTest test(true);
  // Starts as true so that the test also fails if the signal is never emitted.
  bool stockeAvantNotification = true;
  // Runs inside the emit of choisir: the flag must already hold the new value, while the key must
  // not be in the store yet.
  QObject::connect(test.theme.get(), &ThemeOrvane::aChange, [&] {
    EXPECT_TRUE(themeClair());
    stockeAvantNotification = test.preferences()->contains(QStringLiteral("orvane.theme"));
  });

  QCoro::waitFor(test.theme->choisir(ModeTheme::systeme));

  EXPECT_FALSE(stockeAvantNotification);
  EXPECT_EQ(test.preferences()->value(QStringLiteral("orvane.theme")).toString(), QStringLiteral("systeme"));
  // The second theme shares the file but has a dark platform. Reading back systeme shows that the
  // mode itself was stored, not the brightness it gave.
  ThemeDeTest relu(false, test.fichier);
  QCoro::waitFor(relu.theme->charger());
  EXPECT_EQ(relu.theme->mode(), ModeTheme::systeme);
}

TEST(ThemeOrvane, AStoreThatCannotBeWrittenKeepsTheChoiceForTheRun) {
  QTemporaryFile fichier;
  // Opening creates the file and gives it a name, which the path below needs.
  ASSERT_TRUE(fichier.open());
  // A preferences file under a regular file can never be written.
  ThemeDeTest test(false, fichier.fileName() + QStringLiteral("/prefs.ini"));
  QSignalSpy notifications(test.theme.get(), &ThemeOrvane::aChange);

  QCoro::waitFor(test.theme->choisir(ModeTheme::clair));

  EXPECT_EQ(notifications.count(), 1);
  EXPECT_EQ(test.theme->mode(), ModeTheme::clair);
  EXPECT_TRUE(themeClair());
  // Loading again opens a store that reports no error but has no key, hence sombre. The earlier
  // choice lived only in memory; an error status would have kept clair.
  QCoro::waitFor(test.theme->charger());
  EXPECT_EQ(test.theme->mode(), ModeTheme::sombre);
}

TEST(ModeTheme, NamesReadBackExactly) {
  for (const ModeTheme mode : {ModeTheme::sombre, ModeTheme::clair, ModeTheme::systeme}) {
    EXPECT_EQ(modeDepuisNom(nomMode(mode)), mode);
  }
  // The name is compared untrimmed, so a leading space is enough to make it unknown.
  EXPECT_EQ(modeDepuisNom(QStringLiteral(" clair")), std::nullopt);
}

}  // namespace
