/*
 * Drives the account screen and the account button against a local service process, and checks
 * both what the widgets show and what reached the service. The fixture builds a session on that
 * service's address, with its preferences in a temporary folder, creates an account and signs in
 * to it. The screen tests then push the screen on a navigator and click its buttons, while the
 * menu test builds the button alone. Replies come back through the event loop, so a test first
 * waits for a visible effect or a request count and then asserts.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <app/comptes/auth_button.h>
#include <app/comptes/auth_pieces.h>
#include <app/comptes/bouton_compte.h>
#include <app/comptes/compte_screen.h>
#include <app/apparence/controles/chip_choice.h>
#include <app/apparence/controles/choice_button.h>
#include <app/apparence/controles/themed_text.h>
#include <app/navigation/navigateur.h>
#include <app/services/session_orvane.h>
#include <app/services/tests/service_local.h>
#include <app/test_support/ui_test_support.h>

namespace {

using namespace std::chrono_literals;

// A session signed in on tools/orvane-service, and the account screen on a navigator over a root page.
class CompteService : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test goes on against a
  // service that did not start.
  void SetUp() override { ASSERT_TRUE(service.demarre()) << "tools/orvane-service did not start"; }

  // Must run before the screen or the button is built, since both take the raw session pointer. A
  // second call puts a new session in place of the old one, so whatever still points to the old
  // one has to be gone by then.
  void seConnecter(bool admin = false) {
    session = std::make_unique<SessionOrvane>(dependancesDeTest(service.adresse(), dossier.filePath(QStringLiteral("prefs.ini")),
                                                                QStringLiteral("poste-test"), kDelaisRepondus));
    session->delaiDeconnexion = kDelaisRepondus.appel;
    resoudre(session->demarrer());
    // The account has to exist on the service before the sign-in below, which uses the same
    // address and password. The admin flag goes into the account itself, so the session learns of
    // it from the service.
    service.creerCompte({{QStringLiteral("email"), QStringLiteral("ana@orvane.test")},
                         {QStringLiteral("mot_de_passe"), QStringLiteral("motdepasse1")},
                         {QStringLiteral("prenom"), QStringLiteral("Ana")},
                         {QStringLiteral("nom"), QStringLiteral("Diaz")},
                         {QStringLiteral("admin"), admin}});
    resoudre(session->connexion(QStringLiteral("ana@orvane.test"), QStringLiteral("motdepasse1")));
    ASSERT_TRUE(session->connecte());
  }

  // Gives back a page that the navigator holds, or null when the page on top is not a
  // CompteScreen. Pass false once the service is stopped: no request can reach it then, and the
  // wait for one would run to its limit.
  CompteScreen* ouvrirEcran(bool avecService = true) {
    fenetre.resize(640, 900);
    // The window is the parent and deletes the navigator, so the raw pointer needs no delete.
    navigateur = new Navigateur(std::make_unique<QWidget>(), &fenetre);
    navigateur->resize(fenetre.size());
    fenetre.show();
    // The push is started and not waited for, because the test works on the page while it is open.
    // The next line relies on the page being on top as soon as this call returns.
    QCoro::connect(navigateur->push(std::make_unique<CompteScreen>(session.get())), navigateur, [](auto) {});
    auto* ecran = qobject_cast<CompteScreen*>(navigateur->pageCourante());
    // The screen's own refresh has come back.
    if (avecService) attendre([this] { return service.nombre(QStringLiteral("etat")) >= 1; });
    return ecran;
  }

  DialogueOrvane* dialogue(const QString& nom) { return orvane_ui_test::fenetreVisible<DialogueOrvane>(nom); }

  QTemporaryDir dossier;
  ServiceLocal service;
  // Declared before the window: members are destroyed in reverse order, so the window and the
  // screen inside it go before the session they point to, and the session goes before the service.
  std::unique_ptr<SessionOrvane> session;
  QWidget fenetre;
  Navigateur* navigateur = nullptr;
};

// Covers the clean-up of the fields before they are sent: "  Anaïs " goes as "Anaïs", and "+33 (6)
// 12.34" keeps its digits and goes as "3361234".
TEST_F(CompteService, LeProfilPartAvecLeTelephoneEnChiffresEtUneSeuleFois) {
  seConnecter();
  CompteScreen* ecran = ouvrirEcran();
  ASSERT_NE(ecran, nullptr);
  EXPECT_EQ(ecran->prenom()->saisie()->text(), QStringLiteral("Ana"));
  EXPECT_EQ(ecran->email()->text(), QStringLiteral("ana@orvane.test"));
  EXPECT_EQ(ecran->poste()->text(), QStringLiteral("poste-test · linux"));
  EXPECT_EQ(ecran->identifiant()->texte(), QStringLiteral("Identifiant : 0123456789ab"));
  EXPECT_FALSE(ecran->horsLigne()->isVisibleTo(ecran));

  QTest::mouseClick(ecran->civilites()->chips()[1], Qt::LeftButton);
  EXPECT_EQ(ecran->civilite(), QStringLiteral("Mme"));
  QTest::mouseClick(ecran->civilites()->chips()[1], Qt::LeftButton);  // the selected chip stays selected
  EXPECT_EQ(ecran->civilite(), QStringLiteral("Mme"));
  ecran->prenom()->saisie()->setText(QStringLiteral("  Anaïs "));
  ecran->telephone()->saisie()->setText(QStringLiteral("+33 (6) 12.34"));
  QTest::mouseClick(ecran->enregistrerBouton(), Qt::LeftButton);
  // Read straight after the click, before any wait for the reply: the button has to change its
  // text and go grey as the save starts.
  EXPECT_EQ(ecran->enregistrerBouton()->text(), QStringLiteral("Enregistrement…"));
  EXPECT_FALSE(ecran->enregistrerBouton()->isEnabled());
  // A disabled button ignores the click, which is what keeps the count of profil requests at 1
  // below.
  QTest::mouseClick(ecran->enregistrerBouton(), Qt::LeftButton);
  ASSERT_TRUE(attendre([ecran] { return ecran->confirmation()->isVisibleTo(ecran); }));
  EXPECT_EQ(ecran->confirmation()->text(), QStringLiteral("Profil enregistré."));
  EXPECT_EQ(ecran->enregistrerBouton()->text(), QStringLiteral("Enregistrer"));
  EXPECT_EQ(service.nombre(QStringLiteral("profil")), 1);
  // The body is compared as one string, so the order of the fields and the lack of spaces count as
  // much as the values.
  EXPECT_EQ(service.dernierCorps(QStringLiteral("profil")),
            QStringLiteral("{\"civilite\":\"Mme\",\"prenom\":\"Anaïs\",\"nom\":\"Diaz\",\"telephone\":\"3361234\"}"));
  // The session's own state has to follow the save too, since other widgets read the name from it.
  EXPECT_EQ(session->etat()->compte.prenom, QStringLiteral("Anaïs"));

  // A phone without a digit goes as "".
  ecran->telephone()->saisie()->setText(QStringLiteral("+ ( ) ."));
  resoudre(ecran->_enregistrer());
  EXPECT_TRUE(service.dernierCorps(QStringLiteral("profil")).contains(QStringLiteral("\"telephone\":\"\"")));
}

TEST_F(CompteService, UnRefusDuServiceSAfficheDansLaCarte) {
  seConnecter();
  CompteScreen* ecran = ouvrirEcran();
  // The reply carries both a code, nom_invalide, and a sentence; the card has to show the sentence
  // as the service wrote it. What the user typed stays in the field and the button is enabled
  // again, so the save can be corrected and repeated.
  service.consigne(QJsonObject{{QStringLiteral("fichier"), "compte.php"},
                               {QStringLiteral("action"), "profil"},
                               {QStringLiteral("statut"), 400},
                               {QStringLiteral("corps_json"), QJsonObject{{QStringLiteral("ok"), false},
                                                                          {QStringLiteral("erreur"), "nom_invalide"},
                                                                          {QStringLiteral("message"), "Nom trop long."}}}});
  ecran->nom()->saisie()->setText(QStringLiteral("Diaz-Lopez"));
  resoudre(ecran->_enregistrer());
  EXPECT_EQ(ecran->erreur()->message(), QStringLiteral("Nom trop long."));
  EXPECT_EQ(ecran->nom()->saisie()->text(), QStringLiteral("Diaz-Lopez"));
  EXPECT_TRUE(ecran->enregistrerBouton()->isEnabled());
}

// One dialogue takes both steps with the same main button: it first asks for a code, then confirms
// it. A wrong code leaves the dialogue open and the right one still valid.
TEST_F(CompteService, UnMauvaisPuisUnBonCodeChangentLAdresse) {
  seConnecter();
  CompteScreen* ecran = ouvrirEcran();
  QTest::mouseClick(ecran->modifierEmail(), Qt::LeftButton);
  DialogueOrvane* boite = dialogue(QStringLiteral("dialogueEmail"));
  ASSERT_NE(boite, nullptr);
  auto* nouvelle = boite->findChild<Champ*>(QStringLiteral("nouvelleAdresse"));
  auto* code = boite->findChild<Champ*>(QStringLiteral("code"));
  auto* principal = boite->findChild<QAbstractButton*>(QStringLiteral("principal"));
  auto* erreur = boite->findChild<TexteSelectionnable*>(QStringLiteral("erreurEmail"));
  EXPECT_FALSE(code->isVisibleTo(boite));
  EXPECT_EQ(principal->text(), QStringLiteral("Recevoir un code"));

  // The spaces around the address are there to be trimmed; neither the message nor the request
  // body below has them.
  nouvelle->saisie()->setText(QStringLiteral(" ana.diaz@orvane.test "));
  QTest::mouseClick(principal, Qt::LeftButton);
  ASSERT_TRUE(attendre([code, boite] { return code->isVisibleTo(boite); }));
  EXPECT_EQ(principal->text(), QStringLiteral("Confirmer"));
  // The address is locked once its code is sent, so the code typed next goes with the address that
  // was asked for.
  EXPECT_FALSE(nouvelle->saisie()->isEnabled());
  EXPECT_EQ(boite->findChild<TexteSelectionnable*>(QStringLiteral("messageServeur"))->texte(),
            QStringLiteral("Un code à 6 chiffres vient de partir à ana.diaz@orvane.test."));
  EXPECT_EQ(service.dernierCorps(QStringLiteral("changer_email")), QStringLiteral("{\"email\":\"ana.diaz@orvane.test\"}"));

  const QString bon = service.code(QStringLiteral("email"), QStringLiteral("1"));
  ASSERT_EQ(bon.size(), 6);
  // Picks a code that is sure to be wrong: 000000, unless that happens to be the right one, in
  // which case 111111.
  code->saisie()->setText(bon == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000"));
  QTest::mouseClick(principal, Qt::LeftButton);
  ASSERT_TRUE(attendre([erreur, boite] { return erreur->isVisibleTo(boite); }));
  EXPECT_FALSE(erreur->texte().isEmpty());
  EXPECT_TRUE(boite->isVisible());
  EXPECT_TRUE(principal->isEnabled());

  code->saisie()->setText(bon);
  QTest::mouseClick(principal, Qt::LeftButton);
  ASSERT_TRUE(attendre([ecran] { return ecran->confirmation()->isVisibleTo(ecran); }));
  // The new address has to show in three places: the confirmation, the screen's own line and the
  // session's state.
  EXPECT_EQ(ecran->confirmation()->text(), QStringLiteral("Adresse e-mail modifiée."));
  EXPECT_EQ(ecran->email()->text(), QStringLiteral("ana.diaz@orvane.test"));
  EXPECT_EQ(session->etat()->compte.email, QStringLiteral("ana.diaz@orvane.test"));
}

TEST_F(CompteService, HorsLigneLaLigneDAvertissementParait) {
  seConnecter();
  // The service stops after the sign-in, which needs it, and before the screen opens, so the
  // screen's first refresh is the call that fails. The address shown then comes from what the
  // session already holds.
  service.arreter();
  CompteScreen* ecran = ouvrirEcran(false);
  ASSERT_TRUE(attendre([ecran] { return ecran->horsLigne()->isVisibleTo(ecran); }));
  EXPECT_EQ(ecran->email()->text(), QStringLiteral("ana@orvane.test"));
  resoudre(ecran->_enregistrer());
  EXPECT_EQ(ecran->erreur()->message(), QStringLiteral("Pas de connexion Internet."));
}

TEST_F(CompteService, SeDeconnecterRevientALaRacine) {
  seConnecter();
  CompteScreen* ecran = ouvrirEcran();
  QTest::mouseClick(ecran->deconnexion(), Qt::LeftButton);
  // Signing out takes the screen off the navigator, so from here the checks go through the
  // navigator, the session and the service, and no longer through ecran.
  ASSERT_TRUE(attendre([this] { return navigateur->profondeur() == 1; }));
  EXPECT_FALSE(session->connecte());
  EXPECT_EQ(service.nombre(QStringLiteral("deconnexion")), 1);
}

TEST_F(CompteService, LeMenuSelonLeDroitAdministrateur) {
  for (const bool admin : {false, true}) {
    // Both turns create an account with the same address, so the service starts afresh each time.
    service.reinitialiser();
    seConnecter(admin);
    // Local to the turn, so the button is destroyed before the next seConnecter replaces the
    // session it points to.
    BoutonCompte bouton(session.get());
    EXPECT_EQ(bouton.size(), QSize(32, 32));
    EXPECT_EQ(bouton.toolTip(), QStringLiteral("Ana Diaz"));
    const std::unique_ptr<QMenu> menu = bouton.construireMenu();
    QStringList valeurs;
    for (QAction* action : menu->actions()) {
      // Separators and entries without data are left out, so the list compared is that of the
      // choices, in menu order. An administrator has six, with admin between projets and maj;
      // another user has five.
      if (!action->isSeparator() && action->data().isValid()) valeurs.append(action->data().toString());
    }
    QStringList attendues{QStringLiteral("compte"), QStringLiteral("projets")};
    if (admin) attendues.append(QStringLiteral("admin"));
    attendues << QStringLiteral("maj") << QStringLiteral("apropos") << QStringLiteral("sortir");
    EXPECT_EQ(valeurs, attendues) << admin;
    EXPECT_FALSE(menu->actions().first()->isEnabled());  // the header cannot be chosen

    // The editor's home and the console are the ones the start-up gives.
    orvane_ui_test::DestinationsNotees destinations;
    // The recorder declared above must be alive during these calls: it notes which screen was
    // asked for, from which widget and with which videos.
    resoudre(bouton.choisir(QStringLiteral("projets")));
    if (admin) resoudre(bouton.choisir(QStringLiteral("admin")));
    QStringList ouverts;
    for (const auto& ouverture : destinations.ouvertures) {
      EXPECT_EQ(ouverture.depuis, &bouton);
      EXPECT_TRUE(ouverture.videos.isEmpty());
      ouverts.append(ouverture.ecran);
    }
    QStringList ecrans{QStringLiteral("montage")};
    if (admin) ecrans.append(QStringLiteral("administration"));
    EXPECT_EQ(ouverts, ecrans) << admin;

    resoudre(bouton.choisir(QStringLiteral("sortir")));
    EXPECT_FALSE(session->connecte());
    // Signed out, the button has no size, so it takes no room in its bar.
    EXPECT_EQ(bouton.size(), QSize(0, 0));
  }
}

}  // namespace

namespace {

TEST_F(CompteService, CapturesDuCompteEtDuMenuDansLesDeuxPalettes) {
  seConnecter(true);
  const QString dossierCaptures = QStringLiteral(ORVANE_SCREENSHOTS_DIR);
  ASSERT_TRUE(QDir().mkpath(dossierCaptures));
  for (const bool clair : {false, true}) {
    // The theme is set before the widgets are built, so they take their colours from it from the
    // start.
    orvane_ui_test::poserTheme(clair);
    CompteScreen ecran(session.get());
    ecran.resize(640, 860);
    ecran.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ecran));
    QTest::qWait(100);
    EXPECT_TRUE(ecran.grab().toImage().save(
        QDir(dossierCaptures).filePath(QStringLiteral("compte_%1.png").arg(clair ? "clair" : "sombre"))));

    QWidget barre;
    barre.resize(300, 60);
    // The bar is declared first and so destroyed last: the button has already left its parent by
    // then and is not deleted twice.
    BoutonCompte bouton(session.get(), {}, &barre);
    bouton.move(260, 14);
    barre.show();
    EXPECT_TRUE(barre.grab().toImage().save(
        QDir(dossierCaptures).filePath(QStringLiteral("compte_bouton_%1.png").arg(clair ? "clair" : "sombre"))));
    std::unique_ptr<QMenu> menu = bouton.construireMenu();
    // popup returns at once, where exec would run its own loop and hold the test before the
    // picture is taken.
    menu->popup(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.get()));
    QTest::qWait(50);
    EXPECT_TRUE(menu->grab().toImage().save(
        QDir(dossierCaptures).filePath(QStringLiteral("compte_menu_%1.png").arg(clair ? "clair" : "sombre"))));
    menu->hide();
  }
  // The theme is shared by the whole process, so the dark one is put back for the tests that
  // follow.
  orvane_ui_test::poserTheme(false);
}

}  // namespace
