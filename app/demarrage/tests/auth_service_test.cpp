/*
 * Drives the account forms with clicks and key presses inside an OrvaneApp root, then checks both
 * what the screen shows and what the local service received. A test seeds the service (an account,
 * a delayed answer) and calls demarrer, which builds a session on that service and a root that
 * follows the session. The root and its sign-in screen share this session, so a successful form
 * changes the home without the test touching the root. Answers arrive through the event loop, so a
 * test waits on a condition with attendreQue before it reads their result.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLineEdit>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

#include <app/comptes/auth_button.h>
#include <app/comptes/auth_confirmation.h>
#include <app/comptes/auth_field.h>
#include <app/comptes/auth_oubli.h>
#include <app/comptes/auth_pieces.h>
#include <app/comptes/auth_screen.h>
#include <app/comptes/auth_signup.h>
#include <app/apparence/controles/chip_choice.h>
#include <app/apparence/controles/choice_button.h>
#include <app/navigation/navigateur.h>
#include <app/demarrage/orvane_app.h>
#include <app/services/tests/service_local.h>
#include <app/test_support/ui_test_support.h>

// The account forms inside the application's root, against tools/orvane-service.
namespace {

using namespace std::chrono_literals;

// The account that creerCompte seeds; the tests also use this address to ask the service for the
// codes it issued.
const QString kEmail = QStringLiteral("ana@orvane.test");
const QString kMotDePasse = QStringLiteral("motdepasse1");

// Runs the event loop until fait returns true, and gives false after ten seconds. A blocking sleep
// would not do, since the answers are delivered by that loop. The predicate is called many times,
// so whatever it does besides testing is repeated.
bool attendreQue(const std::function<bool()>& fait) { return QTest::qWaitFor(fait, 10000); }

class FormulairesService : public testing::Test {
 protected:
  // A failed ASSERT here makes the framework skip the test body, so no test runs against a service
  // that is not there.
  void SetUp() override {
    ASSERT_TRUE(service.demarre()) << "tools/orvane-service did not start";
    orvane_ui_test::poserTheme(false);
  }

  void TearDown() override {
    // The root goes while the session is still alive, then the deletions its pages left pending
    // are flushed, so that none spills into the next test.
    racine.reset();
    orvane_ui_test::viderSuppressions();
  }

  // The root with the sign-in screen as its home while nobody is signed in.
  void demarrer(std::optional<QUrl> adresse = std::nullopt) {
    // Without an address the session talks to the fixture's service; the refusal tests pass a
    // closed port instead.
    SessionOrvane::Dependances dependances;
    const QString chemin = dossier.filePath(QStringLiteral("prefs.ini"));
    // The path is captured by value because the session calls this function after the local
    // variable is gone. The INI file in the temporary directory keeps the user's own settings out
    // of the test.
    dependances.preferences = [chemin] { return std::make_unique<QSettings>(chemin, QSettings::IniFormat); };
    dependances.coffre = std::make_unique<CoffreMemoire>(std::make_shared<CoffreMemoire::Contenu>());
    dependances.adresse = adresse.value_or(service.adresse());
    // A fixed identity, whatever the preferences hold, makes the tests independent of the computer
    // they run on.
    dependances.machine = [](QSettings&) {
      MachineOrvane machine;
      machine.identifiant = QString(40, u'a');
      machine.nomPoste = QStringLiteral("poste-test");
      return machine;
    };
    dependances.delais = kDelaisRepondus;
    session = std::make_unique<SessionOrvane>(std::move(dependances));
    // Done before the root exists, because montrer chooses the first home from the session's
    // state.
    resoudre(session->demarrer());

    OrvaneApp::Accueils accueils;
    // Stands in for the signed-in screen and counts its creations, so that surEnregistreur can
    // tell one replacement of the home from two.
    accueils.enregistreur = [this] {
      ++enregistreurs;
      return std::make_unique<QWidget>();
    };
    accueils.connexion = [this] { return std::make_unique<AuthScreen>(*session); };
    racine = std::make_unique<OrvaneApp>(std::move(accueils), *theme.theme, OrvaneApp::SourceSession::de(*session));
    racine->resize(560, 1000);
    racine->montrer();
    // isVisible is true for a child only when its ancestors are shown too, so the banner checks
    // depend on this call.
    racine->show();
  }

  // With confirme false, a sign-in with the right password leads to the confirmation page instead
  // of the signed-in home.
  void creerCompte(bool confirme = true) {
    service.creerCompte({{QStringLiteral("email"), kEmail},
                         {QStringLiteral("mot_de_passe"), kMotDePasse},
                         {QStringLiteral("prenom"), QStringLiteral("Ana")},
                         {QStringLiteral("nom"), QStringLiteral("Diaz")},
                         {QStringLiteral("confirme"), confirme}});
  }

  // Makes the service hold back its answer to one action, which leaves a test time to act while
  // the form is busy. To have an effect it must come before the request it is meant to slow.
  void retarder(const QString& action, int ms) {
    service.consigne(QJsonObject{{QStringLiteral("fichier"), QStringLiteral("compte.php")},
                                 {QStringLiteral("action"), action},
                                 {QStringLiteral("retard_ms"), ms}});
  }

  // Looks at the home rather than the top page, so it finds the sign-in form even under another
  // page. It gives null once someone is signed in, as the home is then a plain QWidget; most
  // callers use the result unchecked and must be signed out.
  SignInForm* connexion() const {
    auto* ecran = qobject_cast<AuthScreen*>(racine->accueil());
    return ecran != nullptr ? ecran->signIn() : nullptr;
  }

  // Searches the top page's descendants, so the form may sit at any depth in it. Null means that
  // another kind of page is on top, which lets a wait use this as its condition.
  template <typename Form>
  Form* pageDessus() const {
    QWidget* page = racine->navigateur()->pageCourante();
    return page != nullptr ? page->findChild<Form*>() : nullptr;
  }

  // The confirmation page that a sign-in to an unconfirmed account opens.
  ConfirmationForm* confirmationDuCompte() {
    creerCompte(false);
    demarrer();
    remplirConnexion(kEmail, kMotDePasse);
    QTest::mouseClick(connexion()->seConnecter(), Qt::LeftButton);
    // The outcome of the wait is not kept: after a timeout the lookup below gives null, which the
    // callers assert against.
    attendreQue([&] { return pageDessus<ConfirmationForm>() != nullptr; });
    return pageDessus<ConfirmationForm>();
  }

  // Needs the sign-in screen as the home. An empty password serves the tests that only go on to
  // the forgotten-password page.
  void remplirConnexion(const QString& email, const QString& motDePasse) {
    connexion()->email()->setTexte(email);
    connexion()->motDePasse()->setTexte(motDePasse);
  }

  // Waits for the home's key alone; the depth and the count are read once, right after. Depth 1
  // means that the pages opened above the home are closed, and a count of 1 that the signed-in
  // screen was built a single time.
  bool surEnregistreur() {
    return attendreQue([&] { return racine->cleAccueil() == OrvaneApp::kCleEnregistreur; }) &&
           racine->navigateur()->profondeur() == 1 && enregistreurs == 1;
  }

  // Parses the last body the service received for this action. A missing or malformed body gives
  // an empty object whose values read as "", so the comparison fails instead of crashing.
  QJsonObject corps(const QString& action) {
    return QJsonDocument::fromJson(service.dernierCorps(action).toUtf8()).object();
  }

  // The order of these members matters: they are destroyed from last to first, so the root goes
  // before the session it refers to, and the service and the directory go after both.
  QTemporaryDir dossier;
  ServiceLocal service;
  orvane_ui_test::ThemeDeTest theme;
  std::unique_ptr<SessionOrvane> session;
  std::unique_ptr<OrvaneApp> racine;
  int enregistreurs = 0;
};

TEST_F(FormulairesService, ADoublePressSignsInWithOneRequestAndTheRootShowsTheRecorder) {
  creerCompte();
  // 400 ms keep the first request pending while the test tries the second click, the Return key
  // and the sign-up link.
  retarder(QStringLiteral("connexion"), 400);
  demarrer();
  SignInForm* form = connexion();
  ASSERT_NE(form, nullptr);
  // The two leading spaces must not reach the service: the body checked at the end holds the bare
  // address.
  remplirConnexion(QStringLiteral("  ") + kEmail, kMotDePasse);

  QTest::mouseClick(form->seConnecter(), Qt::LeftButton);
  // Neither this click nor the Return key below may send anything while the form is busy; the
  // count of 1 at the end proves it.
  QTest::mouseClick(form->seConnecter(), Qt::LeftButton);
  QTest::keyClick(form->motDePasse()->saisie(), Qt::Key_Return);
  EXPECT_TRUE(form->occupe());
  EXPECT_TRUE(form->seConnecter()->occupe());
  EXPECT_FALSE(form->seConnecter()->isEnabled());
  EXPECT_FALSE(form->oublie()->isEnabled());
  EXPECT_FALSE(form->creerCompte()->isEnabled());
  // A disabled link opens no page, so the home stays alone at depth 1.
  QTest::mouseClick(form->creerCompte(), Qt::LeftButton);
  EXPECT_EQ(racine->navigateur()->profondeur(), 1);

  ASSERT_TRUE(surEnregistreur());
  EXPECT_EQ(service.nombre(QStringLiteral("connexion")), 1);
  EXPECT_EQ(corps(QStringLiteral("connexion")).value(QStringLiteral("email")).toString(), kEmail);
}

// One way for a request to fail: the port is closed and nothing answers, or the service answers
// with a refusal.
struct CasRefus {
  // Becomes the end of the test's name, so it may hold only letters, digits and underscores and
  // must be unique in the list.
  const char* name;
  bool portFerme;
  bool demandeDeCode;  // the forgotten-password form's code request, else the sign-in
  // UTF-8 text that the banner must show exactly.
  const char* message;
};

// GoogleTest finds this by the argument's type, so it must stay in the same namespace as CasRefus.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const CasRefus& c, std::ostream* out) { *out << c.name; }

class Refus : public FormulairesService, public testing::WithParamInterface<CasRefus> {};

TEST_P(Refus, ShowTheMessageInTheBannerAndKeepWhatWasTyped) {
  creerCompte();
  // The account is created in the running service in either case; a closed port only changes where
  // the session sends its requests.
  demarrer(GetParam().portFerme ? std::optional(ServiceLocal::adresseFermee()) : std::nullopt);
  const QString email = GetParam().demandeDeCode ? QStringLiteral("inconnu@orvane.test") : kEmail;
  remplirConnexion(email, QStringLiteral("mauvais"));
  // The base type lets both branches share the wait and the banner checks below.
  AuthForm* form = connexion();
  if (GetParam().demandeDeCode) {
    QTest::mouseClick(connexion()->oublie(), Qt::LeftButton);
    auto* oubli = pageDessus<OubliForm>();
    ASSERT_NE(oubli, nullptr);
    QTest::mouseClick(oubli->recevoir(), Qt::LeftButton);
    EXPECT_TRUE(oubli->occupe());
    form = oubli;
  } else {
    QTest::mouseClick(connexion()->seConnecter(), Qt::LeftButton);
  }
  ASSERT_TRUE(attendreQue([&] { return !form->occupe(); }));
  EXPECT_EQ(form->banniere()->message(), QString::fromUtf8(GetParam().message));
  EXPECT_TRUE(form->banniere()->isVisible());
  EXPECT_EQ(racine->cleAccueil(), OrvaneApp::kCleConnexion);
  // In the code-request case the sign-in form lies under the other page, and its two fields must
  // survive there as well.
  EXPECT_EQ(connexion()->email()->texte(), email);
  EXPECT_EQ(connexion()->motDePasse()->texte(), QStringLiteral("mauvais"));
  // Null for a sign-in, which skips these checks. For a code request the form must still be at its
  // first step, with the address it took over from the sign-in form, since the test never typed
  // one there.
  if (auto* oubli = qobject_cast<OubliForm*>(form)) {
    EXPECT_FALSE(oubli->codeEnvoye());
    EXPECT_EQ(oubli->email()->texte(), email);
  }
}

// The last argument names each test after its case, as in
// Operations/Refus.ShowTheMessageInTheBannerAndKeepWhatWasTyped/wrong_password.
INSTANTIATE_TEST_SUITE_P(
    Operations, Refus,
    testing::Values(CasRefus{"closed_port_sign_in", true, false, "Pas de connexion Internet."},
                    CasRefus{"closed_port_code_request", true, true, "Pas de connexion Internet."},
                    CasRefus{"wrong_password", false, false, "Adresse e-mail ou mot de passe incorrect."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormulairesService, AnUnconfirmedAccountOpensTheConfirmationPageWithTheServicesMessage) {
  creerCompte(false);
  demarrer();
  remplirConnexion(kEmail + u' ', kMotDePasse);
  QTest::mouseClick(connexion()->seConnecter(), Qt::LeftButton);
  // Started after the click and before the page can open, so the time measured is no shorter than
  // the countdown's, give or take the click itself.
  QElapsedTimer depuisLeClic;
  depuisLeClic.start();
  ASSERT_TRUE(attendreQue([&] { return pageDessus<ConfirmationForm>() != nullptr; }));
  auto* confirmation = pageDessus<ConfirmationForm>();
  // The countdown runs from the page's opening: a machine that held this test past a second has
  // seen it tick, and then only those seconds may be gone from it.
  const qint64 secondesPassees = depuisLeClic.elapsed() / 1000;
  EXPECT_EQ(confirmation->information(),
            QStringLiteral("Votre compte n'est pas encore confirmé : saisissez le code à 6 chiffres que nous venons de vous envoyer."));
  // The service's message appears as information on the new page, not as an error in its banner.
  EXPECT_EQ(confirmation->banniere()->message(), QString());
  EXPECT_FALSE(confirmation->banniere()->isVisible());
  EXPECT_TRUE(confirmation->minuteur().isActive());
  // No event is processed between the measure and the reading of the label, so the countdown
  // cannot tick between the two.
  if (secondesPassees == 0) {
    EXPECT_EQ(confirmation->lienRenvoyer()->text(), QStringLiteral("Renvoyer le code (60 s)"));
  } else {
    const QString texte = confirmation->lienRenvoyer()->text();
    bool compte = false;
    // From "Renvoyer le code (58 s)" the first section keeps "58 s)" and the second "58". If the
    // label has lost its number, compte turns false and the check fails.
    const int restant = texte.section(u'(', 1).section(u' ', 0, 0).toInt(&compte);
    // With 2.4 s gone, secondesPassees is 2 and anything from 58 to 60 passes.
    EXPECT_TRUE(compte && restant <= 60 && restant >= 60 - secondesPassees)
        << texte.toStdString() << " after " << secondesPassees << " s";
  }
  // The sign-in form under it is idle already.
  EXPECT_FALSE(connexion()->occupe());

  QTest::mouseClick(confirmation->retour(), Qt::LeftButton);
  EXPECT_EQ(racine->navigateur()->profondeur(), 1);
  EXPECT_TRUE(attendreQue([&] { return !connexion()->occupe(); }));
  // Lets late events run, then looks again: nothing left over from the sign-in may make the form
  // busy once more.
  QTest::qWait(20);
  EXPECT_FALSE(connexion()->occupe());
  EXPECT_TRUE(connexion()->oublie()->isEnabled());
  EXPECT_TRUE(connexion()->creerCompte()->isEnabled());
  EXPECT_EQ(connexion()->banniere()->message(), QString());
}

TEST_F(FormulairesService, TheSixthDigitConfirmsAndTheRootShowsTheRecorder) {
  ConfirmationForm* confirmation = confirmationDuCompte();
  ASSERT_NE(confirmation, nullptr);
  const QString code = service.code(QStringLiteral("confirmation"), kEmail);
  // The test types the first five digits and then the last one, which makes up the whole code only
  // if it has six.
  ASSERT_EQ(code.size(), 6);

  QTest::keyClicks(confirmation->code()->saisie(), code.left(5));
  // Gives a request sent too early the time to reach the service, so that the count of 0 means
  // something.
  QTest::qWait(50);
  EXPECT_EQ(service.nombre(QStringLiteral("confirmer_compte")), 0);
  // No button is pressed: the sixth digit by itself sends the code.
  QTest::keyClicks(confirmation->code()->saisie(), code.right(1));
  ASSERT_TRUE(surEnregistreur());
  EXPECT_EQ(service.nombre(QStringLiteral("confirmer_compte")), 1);
  EXPECT_EQ(corps(QStringLiteral("confirmer_compte")).value(QStringLiteral("code")).toString(), code);
}

TEST_F(FormulairesService, APastedCodeKeepsItsDigitsAndAWrongOneShowsTheRefusal) {
  ConfirmationForm* confirmation = confirmationDuCompte();
  ASSERT_NE(confirmation, nullptr);
  const QString juste = service.code(QStringLiteral("confirmation"), kEmail);
  // The wrong code must differ from the real one, which could happen to be 123456; in that case
  // 654321 is used. The spaces are there to be filtered out.
  const QString faux = juste == QLatin1String("123456") ? QStringLiteral("65 43 21") : QStringLiteral("12 34 56");

  // Puts in all eight characters in one edit, as a paste does. The six digits that remain are
  // enough to send the code, hence a busy form on the next lines.
  confirmation->code()->saisie()->insert(faux);
  EXPECT_EQ(confirmation->code()->texte(), QString(faux).remove(u' '));
  EXPECT_TRUE(confirmation->occupe());
  EXPECT_TRUE(confirmation->confirmer()->occupe());
  EXPECT_FALSE(confirmation->retour()->isEnabled());
  ASSERT_TRUE(attendreQue([&] { return !confirmation->occupe(); }));
  EXPECT_EQ(confirmation->banniere()->message(), QStringLiteral("Code incorrect ou expiré."));
  EXPECT_EQ(corps(QStringLiteral("confirmer_compte")).value(QStringLiteral("code")).toString(), QString(faux).remove(u' '));
  EXPECT_EQ(racine->cleAccueil(), OrvaneApp::kCleConnexion);
  EXPECT_TRUE(confirmation->retour()->isEnabled());
}

TEST_F(FormulairesService, ANewCodeRestartsTheCountdownAndNamesTheChannels) {
  ConfirmationForm* confirmation = confirmationDuCompte();
  ASSERT_NE(confirmation, nullptr);
  // The countdown is still running, so this click must do nothing.
  QTest::mouseClick(confirmation->lienRenvoyer(), Qt::LeftButton);
  EXPECT_FALSE(confirmation->occupe());
  // Emits the timer's signal by hand, once per second of the countdown, to bring it from 60 to 0
  // without waiting a minute.
  for (int i = 0; i < 60; ++i) QMetaObject::invokeMethod(&confirmation->minuteur(), "timeout");
  ASSERT_TRUE(confirmation->lienRenvoyer()->isEnabled());

  QTest::mouseClick(confirmation->lienRenvoyer(), Qt::LeftButton);
  EXPECT_FALSE(confirmation->lienRenvoyer()->isEnabled());
  ASSERT_TRUE(attendreQue([&] { return !confirmation->occupe(); }));
  // One request for two clicks: the one made during the countdown sent nothing.
  EXPECT_EQ(service.nombre(QStringLiteral("renvoyer_code")), 1);
  // The account has no phone number: the service sends the code by e-mail only.
  EXPECT_EQ(confirmation->information(), QStringLiteral("Un nouveau code vient de partir par e-mail."));
  EXPECT_EQ(confirmation->secondesRestantes(), 60);
  EXPECT_EQ(confirmation->lienRenvoyer()->text(), QStringLiteral("Renvoyer le code (60 s)"));
  EXPECT_FALSE(confirmation->lienRenvoyer()->isEnabled());
  EXPECT_TRUE(confirmation->minuteur().isActive());
}

TEST_F(FormulairesService, ASignUpAnsweredWithChannelsLeadsToTheConfirmationPage) {
  demarrer();
  QTest::mouseClick(connexion()->creerCompte(), Qt::LeftButton);
  auto* inscription = pageDessus<SignUpForm>();
  ASSERT_NE(inscription, nullptr);
  // The third chip is the one sent as "Mlle", checked in the body below.
  QTest::mouseClick(inscription->civilites()->chips().value(2), Qt::LeftButton);
  inscription->prenom()->setTexte(QStringLiteral("Zoé"));
  inscription->nom()->setTexte(QStringLiteral("Kabila"));
  inscription->email()->setTexte(QStringLiteral(" zoe@orvane.test "));
  // Typed with a leading zero and spaces, the number goes out as 243812345678: the zero and the
  // spaces are dropped and 243 is put in front.
  QTest::keyClicks(inscription->telephone()->numero()->saisie(), QStringLiteral("0812 345 678"));
  inscription->motDePasse()->setTexte(QStringLiteral("motdepasse2"));
  QTest::mouseClick(inscription->creer(), Qt::LeftButton);
  EXPECT_TRUE(inscription->occupe());
  EXPECT_FALSE(inscription->dejaInscrit()->isEnabled());

  ASSERT_TRUE(attendreQue([&] { return pageDessus<ConfirmationForm>() != nullptr; }));
  // Home and confirmation make 2; a page pushed above the sign-up would make 3. The test leaves
  // inscription alone from here on, as its page has been replaced.
  EXPECT_EQ(racine->navigateur()->profondeur(), 2);  // in place of the sign-up page
  auto* confirmation = pageDessus<ConfirmationForm>();
  EXPECT_EQ(confirmation->information(), QStringLiteral("Nous venons d'envoyer un code à 6 chiffres sur WhatsApp et par e-mail."));
  const QJsonObject envoye = corps(QStringLiteral("inscription"));
  EXPECT_EQ(envoye.value(QStringLiteral("civilite")).toString(), QStringLiteral("Mlle"));
  EXPECT_EQ(envoye.value(QStringLiteral("telephone")).toString(), QStringLiteral("243812345678"));
  EXPECT_EQ(envoye.value(QStringLiteral("email")).toString(), QStringLiteral("zoe@orvane.test"));

  QTest::keyClicks(confirmation->code()->saisie(), service.code(QStringLiteral("confirmation"), QStringLiteral("zoe@orvane.test")));
  ASSERT_TRUE(surEnregistreur());
}

TEST_F(FormulairesService, ARefusedSignUpStaysWithTheMessage) {
  // Takes the address beforehand, so that the service refuses the sign-up below.
  creerCompte();
  demarrer();
  QTest::mouseClick(connexion()->creerCompte(), Qt::LeftButton);
  auto* inscription = pageDessus<SignUpForm>();
  ASSERT_NE(inscription, nullptr);
  inscription->prenom()->setTexte(QStringLiteral("Ana"));
  inscription->nom()->setTexte(QStringLiteral("Diaz"));
  inscription->email()->setTexte(kEmail);
  inscription->telephone()->numero()->setTexte(QStringLiteral("812345678"));
  inscription->motDePasse()->setTexte(QStringLiteral("motdepasse2"));
  QTest::mouseClick(inscription->creer(), Qt::LeftButton);
  ASSERT_TRUE(attendreQue([&] { return !inscription->occupe(); }));
  EXPECT_EQ(inscription->banniere()->message(), QStringLiteral("Un compte existe déjà avec cette adresse e-mail."));
  // The same pointer shows that the form was kept, not rebuilt with its fields copied.
  EXPECT_EQ(pageDessus<SignUpForm>(), inscription);
  EXPECT_EQ(inscription->email()->texte(), kEmail);
  EXPECT_TRUE(inscription->dejaInscrit()->isEnabled());
}

TEST_F(FormulairesService, AResetReturnsToTheFirstPageSignedIn) {
  creerCompte();
  demarrer();
  remplirConnexion(kEmail, QString());
  QTest::mouseClick(connexion()->oublie(), Qt::LeftButton);
  auto* oubli = pageDessus<OubliForm>();
  ASSERT_NE(oubli, nullptr);
  QTest::mouseClick(oubli->recevoir(), Qt::LeftButton);
  ASSERT_TRUE(attendreQue([&] { return oubli->codeEnvoye() && !oubli->occupe(); }));
  EXPECT_FALSE(oubli->recevoir()->isVisible());
  EXPECT_TRUE(oubli->code()->isVisible());
  // Unlike the confirmation page, this one lets another code be asked for at once.
  EXPECT_TRUE(oubli->renvoyer()->isEnabled());
  EXPECT_EQ(service.nombre(QStringLiteral("oubli")), 1);

  // The rules stop a short code and a short password before any request.
  const QString code = service.code(QStringLiteral("oubli"), kEmail);
  // Five digits and seven characters are each one short of what the rules ask, so both fields must
  // show their message in the same attempt.
  oubli->code()->setTexte(code.left(5));
  oubli->nouveau()->setTexte(QStringLiteral("1234567"));
  QTest::mouseClick(oubli->enregistrer(), Qt::LeftButton);
  EXPECT_EQ(oubli->code()->message(), QStringLiteral("Le code compte 6 chiffres."));
  EXPECT_EQ(oubli->nouveau()->message(), QStringLiteral("Au moins 8 caractères."));
  EXPECT_FALSE(oubli->occupe());
  EXPECT_EQ(service.nombre(QStringLiteral("reinitialiser")), 0);

  oubli->code()->setTexte(code);
  oubli->nouveau()->setTexte(QStringLiteral("nouveau-mot"));
  // Return in the password field submits the form like its button. The reset also signs the user
  // in: no separate sign-in follows.
  QTest::keyClick(oubli->nouveau()->saisie(), Qt::Key_Return);
  ASSERT_TRUE(surEnregistreur());
  EXPECT_EQ(service.nombre(QStringLiteral("reinitialiser")), 1);
  EXPECT_EQ(corps(QStringLiteral("reinitialiser")).value(QStringLiteral("mot_de_passe")).toString(),
            QStringLiteral("nouveau-mot"));
}

TEST_F(FormulairesService, AnAnswerAfterThePageWasClosedChangesNothing) {
  creerCompte();
  // The 300 ms leave time to close the page before the answer comes.
  retarder(QStringLiteral("oubli"), 300);
  demarrer();
  remplirConnexion(kEmail, QString());
  QTest::mouseClick(connexion()->oublie(), Qt::LeftButton);
  // Turns null when the form is destroyed, which the wait below relies on.
  QPointer<OubliForm> oubli = pageDessus<OubliForm>();
  ASSERT_TRUE(oubli);
  QTest::mouseClick(oubli->recevoir(), Qt::LeftButton);
  ASSERT_TRUE(oubli->occupe());
  QTest::keyClick(racine->navigateur(), Qt::Key_Escape);
  EXPECT_EQ(racine->navigateur()->profondeur(), 1);
  ASSERT_TRUE(attendreQue([&] {
    // The closed page is deleted later, not on the spot, so the pending deletions are flushed at
    // each turn of the wait.
    orvane_ui_test::viderSuppressions();
    return !oubli;
  }));
  // The answer comes after the page is gone; what it changes is looked at once it has come.
  ASSERT_TRUE(attendreQue([] {
    orvane_ui_test::viderSuppressions();
    // A finished reply stays in the application's object tree until it is deleted; an empty list
    // thus means that the answer has been dealt with.
    return QCoreApplication::instance()->findChildren<QNetworkReply*>().isEmpty();
  })) << "the answer never came";
  // Shows that the request did reach the service, so the checks below do not pass merely because
  // nothing was sent.
  EXPECT_EQ(service.nombre(QStringLiteral("oubli")), 1);
  EXPECT_EQ(racine->navigateur()->profondeur(), 1);
  EXPECT_FALSE(connexion()->occupe());
  EXPECT_EQ(connexion()->banniere()->message(), QString());
}

}  // namespace
