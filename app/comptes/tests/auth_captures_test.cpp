#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTest>

#include <app/comptes/auth_button.h>
#include <app/comptes/auth_confirmation.h>
#include <app/comptes/auth_field.h>
#include <app/comptes/auth_pieces.h>
#include <app/comptes/auth_screen.h>
#include <app/comptes/auth_signup.h>
#include <app/comptes/auth_country_sheet.h>
#include <app/apparence/controles/panel_colours.h>
#include <app/services/infos_orvane.h>
#include <app/test_support/ui_test_support.h>

// Pictures of the account pages for a reviewer, in both palettes, written into the build folder.
namespace {

const QString kDossier = QStringLiteral(ORVANE_SCREENSHOTS_DIR);

class CoffreVide final : public CoffreJeton {
 public:
  // Reading gives no token, and the two operations below answer true without keeping anything, so
  // no run depends on what an earlier one stored.
  QCoro::Task<Lecture> lire() override { co_return Lecture{std::nullopt, true}; }
  QCoro::Task<bool> ecrire(QString) override { co_return true; }
  QCoro::Task<bool> effacer() override { co_return true; }
};

struct Page {
  const char* nom;
  int hauteur;
  // A factory and not a ready widget: it runs once per palette, after the palette is set, and may
  // click or wait before handing the page over.
  std::function<std::unique_ptr<QWidget>(SessionOrvane&)> fabriquer;
};

TEST(CapturesAuth, SignInSignUpAndConfirmationInBothPalettes) {
  SessionOrvane::Dependances dependances;
  dependances.coffre = std::make_unique<CoffreVide>();
  SessionOrvane session(std::move(dependances));
  const QString version = InfosOrvane::version;
  const QString build = InfosOrvane::build;
  InfosOrvane::version = QStringLiteral("1.1.2");
  InfosOrvane::build = QStringLiteral("5");
  const QVariant copyright = qApp->property("legalCopyright");
  qApp->setProperty("legalCopyright", QStringLiteral("© Orvane"));

  const Page pages[] = {
      {"connexion", 900, [](SessionOrvane& s) { return std::make_unique<AuthScreen>(s); }},
      {"inscription", 1180, [](SessionOrvane& s) { return std::make_unique<AuthShell>(std::make_unique<SignUpForm>(s)); }},
      {"confirmation", 900,
       [](SessionOrvane& s) {
         return std::make_unique<AuthShell>(std::make_unique<ConfirmationForm>(
             QStringLiteral("ana@orvane.fr"), QStringList{QStringLiteral("whatsapp"), QStringLiteral("email")},
             std::nullopt, s));
       }},
      {"inscription_pays", 900,
       [](SessionOrvane& s) {
         auto ecran = std::make_unique<AuthShell>(std::make_unique<SignUpForm>(s));
         // The click comes before the page is sized or shown, so the sheet must already be a child
         // when the click returns.
         QTest::mouseClick(ecran->findChild<SignUpForm*>()->telephone()->puce(), Qt::LeftButton);
         EXPECT_NE(ecran->findChild<CountrySheet*>(), nullptr);
         return ecran;
       }},
      // A refusal in the banner and a rule's message under a field.
      {"connexion_refus", 960,
       [](SessionOrvane& s) {
         auto ecran = std::make_unique<AuthScreen>(s);
         SignInForm* form = ecran->signIn();
         form->email()->setTexte(QStringLiteral("ana@orvane.fr"));
         // A single blank is enough to pass the password rule, so this first submission reaches
         // the session and its refusal fills the banner.
         form->motDePasse()->setTexte(QStringLiteral(" "));
         QTest::mouseClick(form->seConnecter(), Qt::LeftButton);
         // The refusal arrives through the event loop; the second submission must wait for it, or
         // the picture could lack the banner.
         EXPECT_TRUE(QTest::qWaitFor([form] { return !form->banniere()->message().isEmpty(); }));
         form->email()->setTexte(QStringLiteral("ana@orvane"));
         // This address has no dot after the at sign, so the rule stops the submission and puts
         // its message under the field.
         QTest::mouseClick(form->seConnecter(), Qt::LeftButton);
         return ecran;
       }},
  };
  ASSERT_TRUE(QDir().mkpath(kDossier));
  for (const bool clair : {false, true}) {
    orvane_ui_test::poserTheme(clair);
    for (const Page& page : pages) {
      std::unique_ptr<QWidget> ecran = page.fabriquer(session);
      ecran->resize(560, page.hauteur);
      ecran->show();
      // Lets the pending layout and show events run before the page is grabbed.
      QCoreApplication::processEvents();
      const QImage image = ecran->grab().toImage();
      // The page colour shows in a corner, away from the glow at the top (under the sheet's veil).
      if (ecran->findChild<CountrySheet*>() == nullptr) {
        EXPECT_EQ(image.pixelColor(2, image.height() - 2), PanelColours::of(clair).pageBackground) << page.nom;
      }
      // For example "connexion" in the light palette becomes auth_connexion_clair.png; the palette
      // suffix keeps the second pass from overwriting the first.
      const QString chemin =
          QDir(kDossier).filePath(QStringLiteral("auth_%1_%2.png").arg(QLatin1String(page.nom), clair ? "clair" : "sombre"));
      EXPECT_TRUE(image.save(chemin)) << chemin.toStdString();
    }
  }
  orvane_ui_test::poserTheme(false);
  InfosOrvane::version = version;
  InfosOrvane::build = build;
  qApp->setProperty("legalCopyright", copyright);
}

}  // namespace
