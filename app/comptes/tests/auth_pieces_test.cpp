#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QVBoxLayout>

#include <app/comptes/auth_button.h>
#include <app/comptes/auth_confirmation.h>
#include <app/comptes/auth_country_sheet.h>
#include <app/comptes/auth_field.h>
#include <app/comptes/auth_footer.h>
#include <app/comptes/auth_oubli.h>
#include <app/comptes/auth_pieces.h>
#include <app/comptes/auth_screen.h>
#include <app/comptes/auth_signup.h>
#include <app/aide/bouton_aide.h>
#include <app/apparence/controles/chip_choice.h>
#include <app/apparence/controles/choice_button.h>
#include <app/apparence/controles/panel_colours.h>
#include <app/apparence/controles/themed_text.h>
#include <app/services/infos_orvane.h>
#include <app/navigation/navigateur.h>
#include <app/test_support/ui_test_support.h>

// The account forms without the web service: layout, rules, the countdown and the country picker.
// The session is never started, so a request that should not go out would fail with a message.
namespace {

using orvane_ui_test::viderSuppressions;

// Runs the event loop while polling the condition and returns as soon as it holds; false means
// that ten seconds went by without it.
bool attendre(const std::function<bool()>& fait) { return QTest::qWaitFor(fait, 10000); }

// A token store that is never read: the session is not started.
class CoffreVide final : public CoffreJeton {
 public:
  QCoro::Task<Lecture> lire() override { co_return Lecture{std::nullopt, true}; }
  QCoro::Task<bool> ecrire(QString) override { co_return true; }
  QCoro::Task<bool> effacer() override { co_return true; }
};

// The session takes ownership of the store. Nothing here starts it, which is what makes a request
// end in a refusal.
std::unique_ptr<SessionOrvane> sessionArretee() {
  SessionOrvane::Dependances dependances;
  dependances.coffre = std::make_unique<CoffreVide>();
  return std::make_unique<SessionOrvane>(std::move(dependances));
}

// Collects the texts of all descendants, not just direct children, in the order in which the
// object tree is walked. That order need not be the one on screen, which matters to tests that
// compare whole lists.
QStringList textes(const QWidget& parent) {
  QStringList liste;
  for (const ThemedText* texte : parent.findChildren<ThemedText*>()) liste.append(texte->text());
  return liste;
}

class Formulaires : public testing::Test {
 protected:
  void SetUp() override { orvane_ui_test::poserTheme(false); }
  // Runs while the navigator and the session still exist, since the fixture's members are
  // destroyed only after TearDown.
  void TearDown() override { viderSuppressions(); }

  // The form as the root shows it: a page of a navigator, in a window.
  template <typename Ecran>
  Ecran* ouvrir(std::unique_ptr<Ecran> ecran) {
    // The raw pointer is taken before the page moves into the navigator, which then owns it. It
    // stays usable until the page is replaced or the navigator goes; a second call to this method
    // destroys the former navigator and its pages.
    Ecran* brut = ecran.get();
    navigateur = std::make_unique<Navigateur>(std::move(ecran));
    navigateur->resize(520, 900);
    navigateur->show();
    return brut;
  }

  // The confirmation page over the sign-in screen, in an active window; null when it did not open.
  ConfirmationForm* ouvrirConfirmation() {
    navigateur = std::make_unique<Navigateur>(std::make_unique<AuthScreen>(*session));
    navigateur->resize(520, 900);
    navigateur->show();
    navigateur->activateWindow();
    // Qt reports keyboard focus only in the active window, so the focus tests cannot go on without
    // this. Callers must check for null before they use the form.
    if (!QTest::qWaitForWindowActive(navigateur.get())) return nullptr;
    // Pushed only once the window is active, so the form opens in conditions where it can really
    // take the focus.
    navigateur->push(std::make_unique<AuthShell>(
        std::make_unique<ConfirmationForm>(QStringLiteral("ana@orvane.fr"), QStringList(), std::nullopt, *session)));
    return navigateur->pageCourante()->findChild<ConfirmationForm*>();
  }

  // Declared before the navigator so that it is destroyed after it: the forms are built on a
  // reference to this session and must not outlive it.
  std::unique_ptr<SessionOrvane> session = sessionArretee();
  std::unique_ptr<Navigateur> navigateur;
};

TEST_F(Formulaires, TheShellFramesTheFormWithTheHelpButtonAtTheBottomRight) {
  auto* ecran = ouvrir(std::make_unique<AuthScreen>(*session));
  ASSERT_NE(ecran->signIn(), nullptr);
  EXPECT_LE(ecran->formulaire()->width(), AuthShell::kLargeurMax);
  const QRect aide = ecran->boutonAide()->geometry();
  EXPECT_EQ(aide.size(), QSize(42, 42));
  // QRect::right() is the last pixel inside the rectangle, hence the extra one. In a page 520
  // wide, a 42-pixel button starting at 462 has right() = 503, and 520 - 503 - 1 gives the margin
  // of 16. The bottom edge works the same way.
  EXPECT_EQ(ecran->width() - aide.right() - 1, 16);
  EXPECT_EQ(ecran->height() - aide.bottom() - 1, 16);
  EXPECT_TRUE(ecran->boutonAide()->isVisible());
}

TEST_F(Formulaires, FieldsFollowAPaletteChange) {
  SignInForm* form = ouvrir(std::make_unique<AuthScreen>(*session))->signIn();
  // Reads the palette afresh at each call, so the same lambda serves before and after the change.
  const auto couleurTexte = [&] { return form->email()->saisie()->palette().color(QPalette::Text); };
  EXPECT_EQ(couleurTexte(), PanelColours::of(false).mainText);
  orvane_ui_test::poserTheme(true);
  // Setting the theme is followed by an explicit rebuild of the tree. The form pointer is used
  // again afterwards, so the rebuild has to refresh the existing field and not put another in its
  // place.
  reconstruireTout(navigateur.get());
  EXPECT_EQ(couleurTexte(), PanelColours::of(true).mainText);
  EXPECT_EQ(form->email()->saisie()->palette().color(QPalette::PlaceholderText), PanelColours::of(true).hintText);
}

TEST_F(Formulaires, TheCodeFieldAndTheCountrySearchTakeTheFocusAtOnce) {
  ConfirmationForm* confirmation = ouvrirConfirmation();
  ASSERT_NE(confirmation, nullptr);
  EXPECT_TRUE(attendre([&] { return confirmation->code()->saisie()->hasFocus(); }));

  // The sign-up page takes the place of the confirmation in the window that is already active, so
  // the search field's focus can be tested without activating anything again. The confirmation
  // pointer is not used past this point.
  navigateur->replace(std::make_unique<AuthShell>(std::make_unique<SignUpForm>(*session)));
  auto* inscription = navigateur->pageCourante()->findChild<SignUpForm*>();
  ASSERT_NE(inscription, nullptr);
  QTest::mouseClick(inscription->telephone()->puce(), Qt::LeftButton);
  auto* feuille = navigateur->findChild<CountrySheet*>();
  ASSERT_NE(feuille, nullptr);
  EXPECT_TRUE(attendre([&] { return feuille->recherche()->saisie()->hasFocus(); }));
}

// How many pixels of the field's input area are drawn in the colour.
int pixelsDe(AuthField& champ, const QColor& couleur) {
  // The whole field is grabbed, then only the input's rectangle is counted, so an icon or message
  // in the same colour elsewhere in the field has no effect. Widget coordinates serve as image
  // coordinates, which supposes a device pixel ratio of 1.
  const QImage image = champ.grab().toImage();
  const QRect zone(champ.saisie()->mapTo(&champ, QPoint(0, 0)), champ.saisie()->size());
  int n = 0;
  for (int y = zone.top(); y <= zone.bottom(); ++y) {
    // Only an exact colour match counts; the blended pixels at the edges of the glyphs are left
    // out.
    for (int x = zone.left(); x <= zone.right(); ++x) n += image.pixelColor(x, y).rgb() == couleur.rgb() ? 1 : 0;
  }
  return n;
}

TEST_F(Formulaires, TheCodeFieldShowsItsHintWhileFocusedUntilTheFirstDigit) {
  ConfirmationForm* confirmation = ouvrirConfirmation();
  ASSERT_NE(confirmation, nullptr);
  AuthField* code = confirmation->code();
  // Focus must have arrived first: the point is that the hint is drawn in a focused, empty field.
  ASSERT_TRUE(attendre([&] { return code->saisie()->hasFocus(); }));
  EXPECT_EQ(code->saisie()->placeholderText(), QStringLiteral("000000"));
  const QColor indice = PanelColours::current().hintText;
  // The threshold of 50 leaves room for differences between fonts while still ruling out a few
  // stray pixels.
  EXPECT_GT(pixelsDe(*code, indice), 50);
  QTest::keyClick(code->saisie(), Qt::Key_4);
  EXPECT_EQ(code->texte(), QStringLiteral("4"));
  // Zero is a fair demand because the typed digit is drawn in another colour than the hint.
  EXPECT_EQ(pixelsDe(*code, indice), 0);
  QTest::keyClick(code->saisie(), Qt::Key_Backspace);
  EXPECT_GT(pixelsDe(*code, indice), 50);
}

TEST_F(Formulaires, TheFooterShowsTheVersionOnlyWhenItIsKnown) {
  const QString version = InfosOrvane::version;
  const QString build = InfosOrvane::build;
  const QStringList lignes{TandrelFooter::kSociete, TandrelFooter::kProduits, QStringLiteral("Tous les droits sont réservés.")};

  InfosOrvane::version.clear();
  InfosOrvane::build.clear();
  TandrelFooter sansVersion;
  EXPECT_EQ(sansVersion.version(), nullptr);
  EXPECT_EQ(textes(sansVersion), lignes);
  EXPECT_EQ(sansVersion.aPropos()->text(), QStringLiteral("À propos d'Orvane"));

  // A second footer is built after the values change, so each case is judged on a footer that has
  // known only its own values. The version line comes last in the list.
  InfosOrvane::version = QStringLiteral("1.1.2");
  InfosOrvane::build = QStringLiteral("5");
  TandrelFooter avecVersion;
  ASSERT_NE(avecVersion.version(), nullptr);
  EXPECT_EQ(textes(avecVersion), lignes + QStringList{QStringLiteral("Version 1.1.2 (build 5)")});

  InfosOrvane::version = version;
  InfosOrvane::build = build;
}

TEST_F(Formulaires, TheFooterShowsTheCopyrightLineUnderTheAboutButton) {
  // The saved value is an invalid QVariant when the property was never set; giving that back to
  // setProperty removes the property again.
  const QVariant avant = qApp->property("legalCopyright");
  qApp->setProperty("legalCopyright", QStringLiteral("© Orvane"));
  TandrelFooter pied;
  // Without a parent layout the footer needs a size of its own, and it must be shown for
  // isVisible() and the geometry checks below to mean anything.
  pied.resize(430, pied.sizeHint().height());
  pied.show();
  ASSERT_NE(pied.copyright(), nullptr);
  EXPECT_EQ(pied.copyright()->text(), InfosOrvane::copyright());
  EXPECT_EQ(textes(pied).value(0), QStringLiteral("© Orvane"));
  EXPECT_EQ(textes(pied).value(1), TandrelFooter::kSociete);
  EXPECT_TRUE(pied.copyright()->isVisible());
  EXPECT_GE(pied.copyright()->geometry().top(), pied.aPropos()->geometry().bottom());
  qApp->setProperty("legalCopyright", avant);
}

TEST_F(Formulaires, TheFootersAboutButtonOpensTheAboutSheet) {
  auto* ecran = ouvrir(std::make_unique<AuthScreen>(*session));
  auto* lien = ecran->findChild<AuthLien*>(QStringLiteral("lienAPropos"));
  ASSERT_NE(lien, nullptr);
  QTest::mouseClick(lien, Qt::LeftButton);
  // The sheet is searched from the navigator and not from the page, and waited for, since it need
  // not be there when the click returns.
  EXPECT_TRUE(attendre([&] { return navigateur->findChild<QWidget*>(QStringLiteral("feuilleAPropos")) != nullptr; }));
}

struct CasConnexion {
  const char* name;
  const char* email;
  const char* motDePasse;
  const char* messageEmail;
  const char* messageMotDePasse;
};

// GoogleTest picks this up by its name and signature to print the parameter; without it a failure
// would show the raw bytes of the struct.
void PrintTo(const CasConnexion& c, std::ostream* out) { *out << c.name; }

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second testing::Test
// beside the one inherited from the fixture.
class ReglesConnexion : public Formulaires, public testing::WithParamInterface<CasConnexion> {};

TEST_P(ReglesConnexion, StopTheSubmissionWithTheirMessagesUnderTheFields) {
  SignInForm* form = ouvrir(std::make_unique<AuthScreen>(*session))->signIn();
  form->email()->setTexte(QString::fromUtf8(GetParam().email));
  form->motDePasse()->setTexte(QString::fromUtf8(GetParam().motDePasse));
  QTest::mouseClick(form->seConnecter(), Qt::LeftButton);
  EXPECT_EQ(form->email()->message(), QString::fromUtf8(GetParam().messageEmail));
  EXPECT_EQ(form->motDePasse()->message(), QString::fromUtf8(GetParam().messageMotDePasse));
  // Checked with no wait: the rules run during the click, so a refused submission never leaves the
  // form busy and the banner stays empty.
  EXPECT_FALSE(form->occupe());
  EXPECT_EQ(form->banniere()->message(), QString());
}

// Both messages appear together when both fields are empty, so one failing rule does not hide the
// other. In the last case the blanks around the address are accepted and only the password is
// reported.
INSTANTIATE_TEST_SUITE_P(
    Champs, ReglesConnexion,
    testing::Values(CasConnexion{"both_empty", "", "", "Entrez votre adresse e-mail.", "Entrez votre mot de passe."},
                    CasConnexion{"bad_address", "ana@orvane", "secret", "Cette adresse ne semble pas valide.", ""},
                    CasConnexion{"no_password", " ana@orvane.fr ", "", "", "Entrez votre mot de passe."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Formulaires, AFailureThatIsNotTheServicesStillShowsAMessage) {
  // A session that was never started refuses with a plain exception.
  SignInForm* form = ouvrir(std::make_unique<AuthScreen>(*session))->signIn();
  form->email()->setTexte(QStringLiteral("ana@orvane.fr"));
  form->motDePasse()->setTexte(QStringLiteral("   "));  // blanks pass the rule
  // The Return key in the password field submits just as the button does.
  QTest::keyClick(form->motDePasse()->saisie(), Qt::Key_Return);
  EXPECT_TRUE(attendre([&] { return !form->banniere()->message().isEmpty(); }));
  EXPECT_EQ(form->banniere()->message(), AuthForm::kEchecInattendu);
  EXPECT_TRUE(form->banniere()->isVisible());
  // After the failure the form must be usable again: no longer busy, its link enabled and the
  // typed address kept for another try.
  EXPECT_FALSE(form->occupe());
  EXPECT_TRUE(form->oublie()->isEnabled());
  EXPECT_EQ(form->email()->texte(), QStringLiteral("ana@orvane.fr"));
}

TEST_F(Formulaires, TheEyeShowsAndHidesThePassword) {
  SignInForm* form = ouvrir(std::make_unique<AuthScreen>(*session))->signIn();
  auto* oeil = form->motDePasse()->findChild<BoutonChamp*>();
  ASSERT_NE(oeil, nullptr);
  EXPECT_TRUE(form->motDePasse()->masque());
  // The tooltip names what the next click will do, not the present state: it reads "Afficher"
  // while the password is hidden.
  EXPECT_EQ(oeil->toolTip(), QStringLiteral("Afficher"));
  QTest::mouseClick(oeil, Qt::LeftButton);
  EXPECT_FALSE(form->motDePasse()->masque());
  EXPECT_EQ(oeil->toolTip(), QStringLiteral("Masquer"));
  QTest::mouseClick(oeil, Qt::LeftButton);
  EXPECT_TRUE(form->motDePasse()->masque());

  // The new-password field of the forgotten-password form has the same eye button but no tooltip.
  // No window is needed to check that, so the form stands alone here.
  OubliForm oubli(QString(), *session);
  auto* oeilOubli = oubli.nouveau()->findChild<BoutonChamp*>();
  ASSERT_NE(oeilOubli, nullptr);
  EXPECT_TRUE(oeilOubli->toolTip().isEmpty());
}

TEST_F(Formulaires, ForgottenPasswordOpensWithTheTrimmedAddress) {
  for (const QString& saisie : {QStringLiteral("  ana@orvane.fr  "), QString()}) {
    // Each round opens a new navigator, so the depth starts again from one and nothing typed in
    // the first round is left for the second.
    SignInForm* form = ouvrir(std::make_unique<AuthScreen>(*session))->signIn();
    form->email()->setTexte(saisie);
    QTest::mouseClick(form->oublie(), Qt::LeftButton);
    ASSERT_EQ(navigateur->profondeur(), 2);
    auto* oubli = navigateur->pageCourante()->findChild<OubliForm*>();
    ASSERT_NE(oubli, nullptr);
    EXPECT_EQ(oubli->email()->texte(), saisie.trimmed());
    EXPECT_FALSE(oubli->codeEnvoye());
    EXPECT_TRUE(oubli->recevoir()->isVisible());
    // The code field exists from the start but stays hidden until a code has been sent.
    EXPECT_FALSE(oubli->code()->isVisible());

    QTest::mouseClick(oubli->retour(), Qt::LeftButton);
    EXPECT_EQ(navigateur->profondeur(), 1);
  }
}

TEST_F(Formulaires, ACodeRequestWithABadAddressShowsTheRuleInTheBanner) {
  auto* oubli = ouvrir(std::make_unique<AuthShell>(std::make_unique<OubliForm>(QStringLiteral("ana@"), *session)))
                    ->findChild<OubliForm*>();
  QTest::mouseClick(oubli->recevoir(), Qt::LeftButton);
  EXPECT_EQ(oubli->banniere()->message(), QStringLiteral("Cette adresse ne semble pas valide."));
  // The same rule as at sign-in, shown elsewhere: here the field keeps no message of its own.
  EXPECT_EQ(oubli->email()->message(), QString());
  EXPECT_FALSE(oubli->occupe());
  EXPECT_FALSE(oubli->codeEnvoye());
}

TEST_F(Formulaires, AFreshSignUpFormStartsWithItsDefaults) {
  auto* form =
      ouvrir(std::make_unique<AuthShell>(std::make_unique<SignUpForm>(*session)))->findChild<SignUpForm*>();
  EXPECT_EQ(form->civilite(), QStringLiteral("M."));
  EXPECT_EQ(form->civilites()->selected().toString(), QStringLiteral("M."));
  EXPECT_EQ(form->pays().iso2, QStringLiteral("CD"));
  EXPECT_EQ(form->telephone()->puce()->text(), QStringLiteral("+243"));
  // With no number typed, the line shows an example made of the dial code and 812345678.
  EXPECT_EQ(form->format()->text(), QStringLiteral("Envoyé au format 243812345678"));

  // Exactly one civility; a tap on the selected one keeps it.
  const QList<ChoiceButton*> puces = form->civilites()->chips();
  ASSERT_EQ(puces.size(), 3);
  QTest::mouseClick(puces[1], Qt::LeftButton);
  EXPECT_EQ(form->civilite(), QStringLiteral("Mme"));
  QTest::mouseClick(puces[1], Qt::LeftButton);
  EXPECT_EQ(form->civilite(), QStringLiteral("Mme"));
  // Counting over all the chips proves that choosing the second one released "M."; the form's
  // value alone would not show it.
  int selectionnees = 0;
  for (ChoiceButton* puce : puces) selectionnees += puce->selected() ? 1 : 0;
  EXPECT_EQ(selectionnees, 1);

  // Letters and the hyphen are dropped while digits and blanks stay, which leaves "08123 4". For
  // the line below, the blank and the leading zero go and 243 comes in front: 081234 becomes
  // 81234, then 24381234.
  QTest::keyClicks(form->telephone()->numero()->saisie(), QStringLiteral("08a1b2-3 4"));
  EXPECT_EQ(form->telephone()->numero()->texte(), QStringLiteral("08123 4"));
  EXPECT_EQ(form->format()->text(), QStringLiteral("Envoyé au format 24381234"));
}

TEST_F(Formulaires, SignUpRulesStopTheSubmission) {
  auto* form =
      ouvrir(std::make_unique<AuthShell>(std::make_unique<SignUpForm>(*session)))->findChild<SignUpForm*>();
  // Blanks alone count as an empty name.
  form->prenom()->setTexte(QStringLiteral("   "));
  form->email()->setTexte(QStringLiteral("ana@orvane.fr"));
  // Five digits once the blanks are ignored, one short of the minimum; the password below has
  // seven characters, also one short. The second half of the test uses exactly six digits and
  // eight characters, which fixes both bounds.
  form->telephone()->numero()->setTexte(QStringLiteral("12 34 5"));
  form->motDePasse()->setTexte(QStringLiteral("1234567"));
  QTest::mouseClick(form->creer(), Qt::LeftButton);
  EXPECT_EQ(form->prenom()->message(), QStringLiteral("Requis."));
  EXPECT_EQ(form->nom()->message(), QStringLiteral("Requis."));
  EXPECT_EQ(form->email()->message(), QString());
  EXPECT_EQ(form->telephone()->numero()->message(), QStringLiteral("Numéro incomplet."));
  EXPECT_EQ(form->motDePasse()->message(), QStringLiteral("Au moins 8 caractères."));
  EXPECT_FALSE(form->occupe());
  EXPECT_EQ(form->banniere()->message(), QString());

  form->telephone()->numero()->setTexte(QStringLiteral("12 34 56"));
  form->motDePasse()->setTexte(QStringLiteral("12345678"));
  form->prenom()->setTexte(QStringLiteral("Ana"));
  form->nom()->setTexte(QStringLiteral("Diaz"));
  // This submission passes the rules and goes on to the session that was never started. What
  // becomes of it is not looked at; the loop only checks that the earlier messages have left the
  // fields.
  QTest::mouseClick(form->creer(), Qt::LeftButton);
  for (AuthField* champ : {form->prenom(), form->nom(), form->telephone()->numero(), form->motDePasse()}) {
    EXPECT_EQ(champ->message(), QString());
  }
}

TEST_F(Formulaires, NameFieldsDropControlAndFormattingCharactersAndKeepToTheServicesLength) {
  auto* form =
      ouvrir(std::make_unique<AuthShell>(std::make_unique<SignUpForm>(*session)))->findChild<SignUpForm*>();
  struct Cas {
    const char* nom;
    QString colle;
    QString garde;
  };
  const QString rtl = QString(QChar(0x202E));
  // Dropped characters leave no blank behind, so a tab between two names joins them. The emoji
  // takes two UTF-16 units, and both must survive the filter. In the last case 325 letters are cut
  // to kLongueurNomMax.
  const Cas cas[] = {
      {"tab and line breaks", QStringLiteral("Ana\tMaria\r\nDiaz\u2028"), QStringLiteral("AnaMariaDiaz")},
      {"zero-width and joiners", QStringLiteral("Zo\u200Be\u200C\u200D\uFEFF"), QStringLiteral("Zoe")},
      {"direction marks", rtl + QStringLiteral("\u200F\u2066Léa\u2069\u200E"), QStringLiteral("Léa")},
      {"accents, apostrophe, emoji", QStringLiteral("N'Dri Éloïse 😀"), QStringLiteral("N'Dri Éloïse 😀")},
      {"too long", QString(325, u'a'), QString(kLongueurNomMax, u'a')},
  };
  for (AuthField* champ : {form->prenom(), form->nom()}) {
    for (const Cas& c : cas) {
      SCOPED_TRACE(c.nom);
      // Each case starts from an empty field, or the text left by the one before would count
      // towards the length.
      champ->saisie()->clear();
      champ->saisie()->insert(c.colle);  // as a paste does
      EXPECT_EQ(champ->texte(), c.garde);
    }
  }
}

class ChoixDuPays : public Formulaires {
 protected:
  void SetUp() override {
    // GoogleTest calls only the overriding SetUp, so the base one, which sets the palette, has to
    // be called by hand.
    Formulaires::SetUp();
    form = ouvrir(std::make_unique<AuthShell>(std::make_unique<SignUpForm>(*session)))->findChild<SignUpForm*>();
  }

  // Gives null when no sheet opened, so the tests assert on the result before using it. Calling it
  // again after a close finds the new sheet.
  CountrySheet* ouvrirFeuille() {
    QTest::mouseClick(form->telephone()->puce(), Qt::LeftButton);
    return navigateur->findChild<CountrySheet*>();
  }

  bool fermee() {
    return attendre([&] {
      // Called at every poll, before the search, so the sheet counts as closed only when it has
      // left the navigator's tree, not when it is merely hidden.
      viderSuppressions();
      return navigateur->findChild<CountrySheet*>() == nullptr;
    });
  }

  SignUpForm* form = nullptr;
};

TEST_F(ChoixDuPays, ATappedRowBecomesTheChosenCountry) {
  CountrySheet* feuille = ouvrirFeuille();
  ASSERT_NE(feuille, nullptr);
  EXPECT_EQ(feuille->liste()->count(), 220);
  EXPECT_EQ(feuille->recherche()->saisie()->placeholderText(), QStringLiteral("Pays ou indicatif"));
  const QRect panneau = feuille->liste()->parentWidget()->geometry();
  // The panel rests on the lower edge: in a navigator 900 high, bottom() is 899, and three
  // quarters of the height is 675, give or take a pixel of rounding.
  EXPECT_EQ(panneau.bottom(), navigateur->height() - 1);
  EXPECT_NEAR(panneau.height(), navigateur->height() * 0.75, 1);

  QTest::keyClicks(feuille->recherche()->saisie(), QStringLiteral("+24"));
  EXPECT_EQ(feuille->liste()->count(), 8);
  feuille->recherche()->saisie()->clear();
  // One row only, because accents count in the search: a name with "française" has a "ç" where the
  // query has a "c".
  QTest::keyClicks(feuille->recherche()->saisie(), QStringLiteral("franc"));
  ASSERT_EQ(feuille->liste()->count(), 1);
  EXPECT_TRUE(feuille->liste()->item(0)->text().endsWith(QStringLiteral("France")));
  QListWidget* liste = feuille->liste();
  // An item view receives its mouse events on the viewport, and visualItemRect() is in the
  // viewport's coordinates, so the click must go there and not to the list itself.
  QTest::mouseClick(liste->viewport(), Qt::LeftButton, {}, liste->visualItemRect(liste->item(0)).center());
  ASSERT_TRUE(fermee());
  // Waited for separately: the sheet being gone does not by itself mean that the form has taken
  // the choice in.
  EXPECT_TRUE(attendre([&] { return form->pays().iso2 == QLatin1String("FR"); }));
  EXPECT_EQ(form->telephone()->puce()->text(), QStringLiteral("+33"));
  EXPECT_EQ(form->format()->text(), QStringLiteral("Envoyé au format 33812345678"));
}

TEST_F(ChoixDuPays, ClosingWithoutAChoiceChangesNothing) {
  CountrySheet* feuille = ouvrirFeuille();
  ASSERT_NE(feuille, nullptr);
  QTest::keyClick(feuille->recherche()->saisie(), Qt::Key_Escape);
  ASSERT_TRUE(fermee());

  feuille = ouvrirFeuille();
  ASSERT_NE(feuille, nullptr);
  // Ten pixels from the top is well above the panel, which covers only the lower three quarters,
  // so the click lands on the veil.
  QTest::mouseClick(feuille, Qt::LeftButton, {}, QPoint(feuille->width() / 2, 10));
  ASSERT_TRUE(fermee());
  // Gives a late change the time to happen; without this pause the checks below could pass too
  // early.
  QTest::qWait(20);
  EXPECT_EQ(form->pays().iso2, QStringLiteral("CD"));
  EXPECT_EQ(form->telephone()->puce()->text(), QStringLiteral("+243"));
}

TEST_F(ChoixDuPays, ASheetLeftOpenWhenTheWindowGoesChangesNothing) {
  // A QPointer turns null when its object is destroyed. The fixture's own form pointer dangles
  // once the navigator is gone, so only this one may be read afterwards.
  QPointer<SignUpForm> suivi = form;
  ASSERT_NE(ouvrirFeuille(), nullptr);
  navigateur.reset();
  // Lets the event loop turn once more, so that anything still waiting on the sheet would run now,
  // with the form already destroyed.
  QTest::qWait(20);
  EXPECT_FALSE(suivi);
}

TEST_F(Formulaires, TheResendLinkWaitsSixtySeconds) {
  auto* form = ouvrir(std::make_unique<AuthShell>(std::make_unique<ConfirmationForm>(
                          QStringLiteral("ana@orvane.fr"), QStringList{QStringLiteral("whatsapp"), QStringLiteral("email")},
                          std::nullopt, *session)))
                   ->findChild<ConfirmationForm*>();
  EXPECT_EQ(form->information(), QStringLiteral("Nous venons d'envoyer un code à 6 chiffres sur WhatsApp et par e-mail."));
  const QStringList vus = textes(*form);
  // The information and the address are one text, parted by a line separator character, so they
  // are looked for as a single string.
  EXPECT_TRUE(vus.contains(form->information() + QChar(QChar::LineSeparator) + QStringLiteral("Adresse : ana@orvane.fr")));
  EXPECT_TRUE(form->minuteur().isActive());
  EXPECT_EQ(form->minuteur().interval(), 1000);
  EXPECT_EQ(form->lienRenvoyer()->text(), QStringLiteral("Renvoyer le code (60 s)"));
  EXPECT_FALSE(form->lienRenvoyer()->isEnabled());

  // Each tick of the one-second timer takes one second off.
  for (int restantes = 59; restantes >= 1; --restantes) {
    // Fires the timer's signal by name, so the countdown takes no real time. The loop never
    // returns to the event loop, so no real tick can slip in between two of these and take off an
    // extra second.
    QMetaObject::invokeMethod(&form->minuteur(), "timeout");
    ASSERT_EQ(form->lienRenvoyer()->text(), QStringLiteral("Renvoyer le code (%1 s)").arg(restantes));
    ASSERT_FALSE(form->lienRenvoyer()->isEnabled());
  }
  // The sixtieth tick: 59 of them brought the text down to "1 s", and this one frees the link and
  // stops the timer.
  QMetaObject::invokeMethod(&form->minuteur(), "timeout");
  EXPECT_EQ(form->lienRenvoyer()->text(), QStringLiteral("Renvoyer le code"));
  EXPECT_TRUE(form->lienRenvoyer()->isEnabled());
  EXPECT_FALSE(form->minuteur().isActive());
}

TEST_F(Formulaires, TheCodeFieldTakesDigitsOnlyAndAShortCodeIsRefused) {
  auto* form = ouvrir(std::make_unique<AuthShell>(std::make_unique<ConfirmationForm>(
                          QStringLiteral("ana@orvane.fr"), QStringList(), QStringLiteral("Compte à confirmer."), *session)))
                   ->findChild<ConfirmationForm*>();
  // A text given to the constructor is shown in place of the sentence about the channels.
  EXPECT_EQ(form->information(), QStringLiteral("Compte à confirmer."));
  // Blanks are dropped here too, unlike in the phone field, which keeps them.
  QTest::keyClicks(form->code()->saisie(), QStringLiteral("1a2 3-4"));
  EXPECT_EQ(form->code()->texte(), QStringLiteral("1234"));
  QTest::mouseClick(form->confirmer(), Qt::LeftButton);
  EXPECT_EQ(form->banniere()->message(), QStringLiteral("Le code compte 6 chiffres."));
  EXPECT_FALSE(form->occupe());
}

// However narrow the strip, no line of an error starts with a mark that a space parts from its word;
// the message stays as given.
TEST(AuthErreur, ItsLinesBreakTheFrenchWay) {
  // Four marks here follow a space: the colon, the semicolon, the closing quotation mark and the
  // question mark. Each could be pushed to the start of a line by a plain word wrap.
  const QString message = QStringLiteral("Adresse ou mot de passe incorrect : vérifiez-les ; sinon, « Mot de passe oublié » ?");
  for (const int largeur : {180, 200, 220, 240, 260, 300, 360}) {
    // A new window for each width, since every width puts the breaks in other places.
    QWidget fenetre;
    auto* colonne = new QVBoxLayout(&fenetre);
    auto* erreur = new AuthErreur(message, &fenetre);
    colonne->addWidget(erreur);
    fenetre.resize(largeur, 200);
    fenetre.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(orvane_ui_test::lignesMalCoupees(fenetre), QStringList()) << largeur;
    // The text read back must equal the one given, whatever is done to it for display.
    EXPECT_EQ(erreur->message(), message);
  }
}

}  // namespace
