/*
 * Drives the administration console through its widgets and checks both what it shows and which
 * requests the test service received. A typical test signs in, pushes a page on the navigator and
 * waits with attendre for a state, because replies arrive asynchronously and widgets read too
 * early still show the old one. service.consigne prescribes a reply and must come before the
 * request it is meant for; service.nombre and service.dernierCorps then tell how often an action
 * was called and with what body. Widgets are found by object name, so renaming one in the views
 * breaks the tests that look for it.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>

#include <app/administration/admin_screen.h>
#include <app/comptes/auth_button.h>
#include <app/comptes/bouton_compte.h>
#include <app/administration/chargeur.h>
#include "console_test.h"
#include <app/apparence/controles/pull_to_refresh.h>
#include <app/apparence/controles/themed_text.h>
#include <app/administration/fiche_utilisateur.h>
#include <app/administration/tableau.h>
#include <app/test_support/ui_test_support.h>
#include <app/administration/utilisateurs.h>

namespace {

using namespace std::chrono_literals;

// The texts come in the order of Tableau::valeurs, so the two lists can be compared directly. A
// missing tile gives an empty text in its place, which makes the comparison fail with the whole
// list printed.
QStringList valeursTuiles(const Tableau& tableau) {
  QStringList valeurs;
  for (const char* nom : {"tuile_comptes", "tuile_nouveaux", "tuile_videos"}) {
    QWidget* tuile = orvane_ui_test::part<QWidget>(tableau, nom);
    valeurs.append(tuile ? tuile->findChild<ThemedText*>(QStringLiteral("valeur"))->text() : QString());
  }
  return valeurs;
}

// A missing widget reads as an empty text, so comparing with the expected words also checks that
// the widget exists.
QString texteDe(const QWidget& vue, const char* nom) {
  auto* texte = orvane_ui_test::part<ThemedText>(vue, nom);
  return texte ? texte->text() : QString();
}

// Collects the texts of every ThemedText with this name below the view; an empty list therefore
// means that no such row was built.
QStringList textes(const QWidget& vue, const char* nom) {
  QStringList liste;
  for (auto* texte : vue.findChildren<ThemedText*>(QString::fromLatin1(nom))) liste.append(texte->text());
  return liste;
}

// The block button of the record as loaded last (an earlier load's view may linger until deleted).
AuthButton* boutonBloquer(const FicheUtilisateur& fiche) {
  // The loader is asked for at each call, because a reload replaces it; a button kept from before
  // a reload must not be used again. EXPECT_NE only records a failure, so a caller can still
  // receive null.
  QWidget* contenu = fiche.chargeur()->contenu();
  auto* bouton = contenu != nullptr ? contenu->findChild<AuthButton*>(QStringLiteral("bloquer")) : nullptr;
  EXPECT_NE(bouton, nullptr);
  return bouton;
}

// How many confirmation questions are shown.
int questionsMontrees() {
  int questions = 0;
  // This looks at the present moment and does not wait. The tests call it once the message dialog
  // has been found, when a question asked before the request would already have appeared.
  for (QWidget* fenetre : QApplication::topLevelWidgets()) {
    if (fenetre->objectName() == QLatin1String("confirmationAdmin") && fenetre->isVisible()) ++questions;
  }
  return questions;
}

// A null loader counts as not ready, so this can be polled at any moment, even before a loader
// exists.
bool pret(const Chargeur* chargeur) { return chargeur != nullptr && chargeur->etat() == Chargeur::Etat::pret; }

using AdminService = ConsoleTest;

// The signed-in account and Bob make two accounts, both created just now, so the total and the new
// ones are both 2; nothing has been exported. The request counts at the end show that a tab asks
// for its data only once it is opened.
TEST_F(AdminService, LeTableauDeBordMontreLesChiffresDuService) {
  seConnecter();
  creer(QStringLiteral("bob@orvane.test"), QStringLiteral("Bob"), QStringLiteral("Martin"));
  auto* ecran = pousser(std::make_unique<AdminScreen>(session.get()));
  EXPECT_EQ(texteDe(*ecran, "titre"), QStringLiteral("Administration Orvane"));
  ASSERT_NE(ecran->onglets(), nullptr);
  QStringList onglets;
  for (int i = 0; i < ecran->onglets()->count(); ++i) onglets.append(ecran->onglets()->tabText(i));
  EXPECT_EQ(onglets, (QStringList{QStringLiteral("Tableau de bord"), QStringLiteral("Utilisateurs"), QStringLiteral("Versions")}));
  ASSERT_TRUE(attendre([&] { return pret(ecran->tableau()->chargeur()); }));
  EXPECT_EQ(valeursTuiles(*ecran->tableau()), (QStringList{QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("0")}));
  // Only the first tab has loaded.
  EXPECT_EQ(service.nombre(QStringLiteral("utilisateurs")), 0);
  EXPECT_EQ(service.nombre(QStringLiteral("versions")), 0);
}

// Runs four pulls on one loaded screen. The mark must show whenever the page stands at its top,
// even for a pull that is let go too soon; a reload must follow only when the pull also went past
// the distance. The cases share the screen, so each one compares the request count with its value
// just before the pull.
TEST_F(AdminService, LeTableauDeBordTireVersLeBasDepuisSonHautSeRecharge) {
  seConnecter();
  auto* ecran = pousser(std::make_unique<AdminScreen>(session.get()));
  Chargeur* chargeur = ecran->tableau()->chargeur();
  ASSERT_TRUE(attendre([&] { return pret(chargeur); }));
  auto* defilement = ecran->findChild<QScrollArea*>();
  ASSERT_NE(defilement, nullptr);

  // Pressed on a tile, or on the empty page under the tiles, moved down by `tire` in small steps, let go.
  const auto tirer = [&](int tire, bool sousLesTuiles) {
    // The tile is looked up at each pull, since a reload builds a new view and the tile of the
    // earlier one may be gone.
    QWidget* tuile = orvane_ui_test::part<QWidget>(*ecran->tableau(), "tuile_comptes");
    if (sousLesTuiles) tuile = defilement->viewport();
    // Under the tiles the press starts 20 pixels above the bottom of the viewport, where only the
    // empty page lies.
    const QPoint depart = sousLesTuiles ? QPoint(tuile->width() / 2, tuile->height() - 20) : tuile->rect().center();
    QTest::mousePress(tuile, Qt::LeftButton, {}, depart);
    // Multiplying before dividing makes the last step land exactly on the full distance: for a
    // pull of 45 the steps are 4, 9, 13 and so on up to 45.
    for (int i = 1; i <= 10; ++i) QTest::mouseMove(tuile, depart + QPoint(0, tire * i / 10));
    auto* marque = chargeur->contenu()->findChild<QWidget*>(QStringLiteral("pullMark"));
    // The mark is read while the button is still down, because the release ends the pull and may
    // replace the view that holds it.
    const bool marqueVue = marque != nullptr && marque->isVisible();
    QTest::mouseRelease(tuile, Qt::LeftButton, {}, depart + QPoint(0, tire));
    return marqueVue;
  };
  const struct {
    const char* cas;
    int hauteurFenetre;
    int tire;
    bool recharge;
    bool sousLesTuiles = false;
  } cas[] = {
      {"pulled past the distance at the top", 900, PullToRefresh::kDistance + 20, true},
      {"pulled from the empty page under the tiles", 900, PullToRefresh::kDistance + 20, true, true},
      {"let go too soon", 900, PullToRefresh::kDistance / 2, false},
      {"the page scrolled down", 240, PullToRefresh::kDistance + 20, false},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.cas);
    fenetre.resize(760, c.hauteurFenetre);
    navigateur->resize(fenetre.size());
    QCoreApplication::processEvents();
    QScrollBar* barre = defilement->verticalScrollBar();
    // Every case scrolls to the end. In a window 900 high the page is expected to fit, so it stays
    // at its top; at 240 it really moves, which the assertion below confirms before the pull is
    // judged.
    barre->setValue(barre->maximum());
    if (c.hauteurFenetre < 900) {
      ASSERT_GT(barre->value(), 0);
    }
    const int avant = service.nombre(QStringLiteral("tableau"));
    EXPECT_EQ(tirer(c.tire, c.sousLesTuiles), c.hauteurFenetre == 900);
    if (c.recharge) {
      // The state has to change during the release itself: no event loop runs between the release
      // and this check.
      EXPECT_EQ(chargeur->etat(), Chargeur::Etat::attente);
      ASSERT_TRUE(attendre([&] { return pret(chargeur) && service.nombre(QStringLiteral("tableau")) == avant + 1; }));
    } else {
      // Nothing can be waited for when no request is expected, so a fixed pause gives an unwanted
      // one the time to arrive.
      QTest::qWait(200);
      EXPECT_EQ(service.nombre(QStringLiteral("tableau")), avant);
      EXPECT_EQ(chargeur->etat(), Chargeur::Etat::pret);
    }
  }
}

// Checks Tableau::valeurs on literal replies, without screen or service. The cases cover counts
// sent as text, the fallback from "nouveaux_30j" to "nouveaux" and the preference for the former
// when both are there (3, not 9). Missing groups, an empty group, a list and a null all come out
// as "0". A bare count fills the total alone, so "comptes":5 still gives "0" new accounts.
TEST(TableauAdmin, FormesDesChiffres) {
  const struct {
    const char* reponse;
    QStringList valeurs;
  } cas[] = {
      {R"({"comptes":{"total":12,"nouveaux_30j":3},"videos":{"total":40}})", {"12", "3", "40"}},
      {R"({"comptes":{"total":"12","nouveaux":2},"videos":{}})", {"12", "2", "0"}},
      {R"({"comptes":{"total":12,"nouveaux_30j":3,"nouveaux":9}})", {"12", "3", "0"}},
      {R"({})", {"0", "0", "0"}},
      {R"({"comptes":5,"videos":7})", {"5", "0", "7"}},  // bare counts stand for the totals
      {R"({"comptes":[1,2],"videos":null})", {"0", "0", "0"}},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(Tableau::valeurs(QJsonDocument::fromJson(c.reponse).object()), c.valeurs) << c.reponse;
  }
}

// The prescribed fault spoils the first reply only, so the loader must end in its failure state
// and the press on the retry button must then succeed. The final count of 2 includes the spoiled
// request and shows that the loader did not try again by itself.
TEST_F(AdminService, UnEchecDuChargeurProposeReessayer) {
  seConnecter();
  service.consigne(QJsonObject{{QStringLiteral("fichier"), QStringLiteral("admin.php")},
                               {QStringLiteral("action"), QStringLiteral("tableau")},
                               {QStringLiteral("faute"), QStringLiteral("couper")},
                               {QStringLiteral("octets_corps"), 4}});
  auto* ecran = pousser(std::make_unique<AdminScreen>(session.get()));
  Chargeur* chargeur = ecran->tableau()->chargeur();
  ASSERT_TRUE(attendre([&] { return chargeur->etat() == Chargeur::Etat::echec; }));
  EXPECT_EQ(chargeur->messageEchec(), QStringLiteral("Pas de connexion Internet."));
  // isVisibleTo asks whether the button would be seen if the screen were, so the result does not
  // depend on the window itself being shown.
  EXPECT_TRUE(chargeur->reessayer()->isVisibleTo(ecran));
  QTest::mouseClick(chargeur->reessayer(), Qt::LeftButton);
  // The retry leaves the failure state at once, before a reply can come; the wait below therefore
  // cannot be satisfied by an old state.
  EXPECT_EQ(chargeur->etat(), Chargeur::Etat::attente);
  ASSERT_TRUE(attendre([&] { return pret(chargeur); }));
  EXPECT_EQ(valeursTuiles(*ecran->tableau()).first(), QStringLiteral("1"));
  EXPECT_EQ(service.nombre(QStringLiteral("tableau")), 2);
}

// Two loads overlap, and the older reply comes back last. The loader must show the reply to its
// latest request and drop the 99 of the first one, both when the second reply arrives and after
// the slow one has come in.
TEST_F(AdminService, SeuleLaDerniereDemandeDuChargeurEstMontree) {
  seConnecter();
  // The first answer is slow and says 99; the reload's comes first with the service's own figures
  // (slow enough that it does so under a sanitizer on a busy machine too).
  service.consigne(QJsonObject{{QStringLiteral("fichier"), QStringLiteral("admin.php")},
                               {QStringLiteral("action"), QStringLiteral("tableau")},
                               {QStringLiteral("retard_ms"), 2000},
                               {QStringLiteral("statut"), 200},
                               {QStringLiteral("corps_json"), QJsonObject{{QStringLiteral("ok"), true},
                                                                          {QStringLiteral("comptes"), QJsonObject{{QStringLiteral("total"), 99}}}}}});
  auto* ecran = pousser(std::make_unique<AdminScreen>(session.get()));
  Chargeur* chargeur = ecran->tableau()->chargeur();
  // The first request must have reached the service before the reload starts; otherwise the reload
  // could be the one to take the prescribed slow reply.
  ASSERT_TRUE(attendre([&] { return service.nombre(QStringLiteral("tableau")) == 1; }));
  chargeur->_charger();
  ASSERT_TRUE(attendre([&] { return pret(chargeur); }));
  EXPECT_EQ(valeursTuiles(*ecran->tableau()).first(), QStringLiteral("1"));
  QTest::qWait(2500);  // the slow answer has come back meanwhile
  EXPECT_EQ(chargeur->etat(), Chargeur::Etat::pret);
  EXPECT_EQ(valeursTuiles(*ecran->tableau()).first(), QStringLiteral("1"));
}

// Follows the list through paging, a burst of typing and a search without result, counting the
// requests at each step. The 50 accounts made here and the signed-in one give 51, so at 50 per
// page there are (51 + 49) / 50 = 2 pages, the second with a single row.
TEST_F(AdminService, LesUtilisateursParPagesEtUneRechercheParRafale) {
  seConnecter();
  for (int i = 1; i <= 50; ++i) {
    creer(QStringLiteral("u%1@orvane.test").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("U%1").arg(i), QStringLiteral("Test"));
  }
  auto* ecran = pousser(std::make_unique<AdminScreen>(session.get()));
  ecran->onglets()->setCurrentIndex(1);
  Utilisateurs* liste = ecran->utilisateurs();
  ASSERT_TRUE(attendre([&] { return service.nombre(QStringLiteral("utilisateurs")) == 1 && !liste->occupe(); }));
  // The body is compared as text, so the order of the keys and the types of the values count as
  // well as their content.
  EXPECT_EQ(service.dernierCorps(QStringLiteral("utilisateurs")),
            QStringLiteral(R"({"recherche":"","page":1,"par_page":50,"filtre":"tous"})"));
  EXPECT_EQ(liste->compte()->text(), QStringLiteral("51 comptes"));
  EXPECT_EQ(liste->pagination()->text(), QStringLiteral("Page 1 / 2"));
  EXPECT_FALSE(liste->precedent()->isEnabled());
  EXPECT_TRUE(liste->suivant()->isEnabled());
  EXPECT_EQ(liste->lignes().size(), 50);

  QTest::mouseClick(liste->suivant(), Qt::LeftButton);
  // Both conditions are needed: the count rises when the service receives the request, while the
  // rows change only once the list is no longer busy.
  ASSERT_TRUE(attendre([&] { return service.nombre(QStringLiteral("utilisateurs")) == 2 && !liste->occupe(); }));
  EXPECT_EQ(liste->pagination()->text(), QStringLiteral("Page 2 / 2"));
  EXPECT_TRUE(liste->precedent()->isEnabled());
  EXPECT_FALSE(liste->suivant()->isEnabled());
  ASSERT_EQ(liste->lignes().size(), 1);
  EXPECT_EQ(liste->lignes().first()->text(), QStringLiteral("U50 Test"));

  // Three keystrokes, each within 400 ms of the one before: one request, for page 1.
  liste->recherche()->setFocus();
  for (const char* lettre : {"u", "4", "2"}) {
    QTest::keyClicks(liste->recherche(), QString::fromLatin1(lettre));
    // The keys fall at about 0, 150 and 300 ms and the last pause ends near 450. A delay of 400 ms
    // that was not restarted by each key would have fired by then, so the count of 2 shows that it
    // is; the request is due near 700.
    QTest::qWait(150);
    EXPECT_EQ(service.nombre(QStringLiteral("utilisateurs")), 2);
  }
  ASSERT_TRUE(attendre([&] { return service.nombre(QStringLiteral("utilisateurs")) == 3 && !liste->occupe(); }));
  // This pause is longer than the 400 ms delay, so a second request still pending from the burst
  // would show up in the count.
  QTest::qWait(600);
  EXPECT_EQ(service.nombre(QStringLiteral("utilisateurs")), 3);
  // The search was typed on page 2, and the request goes back to page 1; a result of one account
  // has no second page.
  EXPECT_EQ(service.dernierCorps(QStringLiteral("utilisateurs")),
            QStringLiteral(R"({"recherche":"u42","page":1,"par_page":50,"filtre":"tous"})"));
  EXPECT_EQ(liste->compte()->text(), QStringLiteral("1 compte"));
  EXPECT_EQ(liste->pagination()->text(), QStringLiteral("Page 1 / 1"));

  // Nothing found: 0 compte, one page, both buttons off.
  liste->recherche()->setText(QStringLiteral("  personne  "));
  ASSERT_TRUE(attendre([&] { return service.nombre(QStringLiteral("utilisateurs")) == 4 && !liste->occupe(); }));
  // The blanks around the typed text are removed before it is sent.
  EXPECT_TRUE(service.dernierCorps(QStringLiteral("utilisateurs")).contains(QStringLiteral(R"("recherche":"personne")")));
  EXPECT_EQ(liste->compte()->text(), QStringLiteral("0 compte"));
  EXPECT_EQ(liste->pagination()->text(), QStringLiteral("Page 1 / 1"));
  EXPECT_FALSE(liste->precedent()->isEnabled());
  EXPECT_FALSE(liste->suivant()->isEnabled());
  EXPECT_TRUE(liste->lignes().isEmpty());
}

// Feeds the list a prescribed reply to check how a row gets its title and whether it can be
// opened. The first row has a padded first name and a blank last name, which leaves "Léa"; the
// second has no name at all and falls back to its address. The total is sent as the text "2" and
// must still be read as a number.
TEST_F(AdminService, UneLigneDUtilisateurSelonSesChamps) {
  seConnecter();
  const QJsonArray lignes{
      QJsonObject{{QStringLiteral("id"), 7}, {QStringLiteral("prenom"), QStringLiteral(" Léa ")},
                  {QStringLiteral("nom"), QStringLiteral("  ")}, {QStringLiteral("email"), QStringLiteral("lea@orvane.test")},
                  {QStringLiteral("telephone"), QStringLiteral("243970000009")}, {QStringLiteral("videos"), 4},
                  {QStringLiteral("vu_le"), QStringLiteral("2025-03-07 09:05:00")}},
      QJsonObject{{QStringLiteral("id"), QStringLiteral("x")}, {QStringLiteral("email"), QStringLiteral("sans@orvane.test")}}};
  service.consigne(QJsonObject{{QStringLiteral("fichier"), QStringLiteral("admin.php")},
                               {QStringLiteral("action"), QStringLiteral("utilisateurs")},
                               {QStringLiteral("statut"), 200},
                               {QStringLiteral("corps_json"), QJsonObject{{QStringLiteral("ok"), true},
                                                                          {QStringLiteral("total"), QStringLiteral("2")},
                                                                          {QStringLiteral("lignes"), lignes}}}});
  // The list is pushed alone, without AdminScreen around it, so it is the list itself that sends
  // the first request.
  auto* liste = pousser(std::make_unique<Utilisateurs>(*session->api()));
  ASSERT_TRUE(attendre([&] { return liste->lignes().size() == 2; }));
  EXPECT_EQ(liste->compte()->text(), QStringLiteral("2 comptes"));
  EXPECT_EQ(liste->lignes()[0]->text(), QStringLiteral("Léa"));
  EXPECT_TRUE(liste->lignes()[0]->isEnabled());
  // A row whose "id" is no number opens nothing.
  EXPECT_EQ(liste->lignes()[1]->text(), QStringLiteral("sans@orvane.test"));
  EXPECT_FALSE(liste->lignes()[1]->isEnabled());
  EXPECT_EQ(Utilisateurs::titre(lignes[0].toObject()), QStringLiteral("Léa"));

  // A refusal leaves the rows and the total as they were, under the error line.
  service.consigne(QJsonObject{{QStringLiteral("fichier"), QStringLiteral("admin.php")},
                               {QStringLiteral("action"), QStringLiteral("utilisateurs")},
                               {QStringLiteral("statut"), 200},
                               {QStringLiteral("corps_json"), QJsonObject{{QStringLiteral("ok"), false},
                                                                          {QStringLiteral("message"), QStringLiteral("Base indisponible.")}}}});
  // The second instruction is in place before this press, so the refresh is the request that gets
  // refused.
  QTest::mouseClick(liste->actualiser(), Qt::LeftButton);
  ASSERT_TRUE(attendre([&] { return liste->erreur()->isVisibleTo(liste) && !liste->occupe(); }));
  EXPECT_EQ(liste->erreur()->text(), QStringLiteral("Base indisponible."));
  EXPECT_EQ(liste->lignes().size(), 2);
  EXPECT_EQ(liste->compte()->text(), QStringLiteral("2 comptes"));
}

// Loads one record for each form the service may give its fields. The account comes under "fiche"
// or "compte"; "bloque" counts as set for "1", 1 and true, but not for 0, the text "true" or a
// missing key. The line "Compte non confirmé" appears when "confirme" is 0 or "0" and stays away
// when the key is missing, so silence of the service is not taken for a no.
TEST_F(AdminService, LaFicheSousSesFormesEtLeDrapeauBloque) {
  seConnecter();
  const QJsonObject base{{QStringLiteral("email"), QStringLiteral("lea@orvane.test")},
                         {QStringLiteral("telephone"), QStringLiteral("243970000009")},
                         {QStringLiteral("cree_le"), QStringLiteral("2025-03-07")},
                         {QStringLiteral("vu_le"), QStringLiteral("2025-03-08 10:15:00")}};
  const struct {
    const char* cle;  // "fiche" or "compte"
    QJsonValue bloque;
    QJsonValue confirme;
    const char* bouton;
    bool nonConfirme;
  } cas[] = {
      {"fiche", QStringLiteral("1"), 1, "Débloquer le compte", false},
      {"compte", 1, 1, "Débloquer le compte", false},
      {"fiche", true, QStringLiteral("1"), "Débloquer le compte", false},
      {"compte", 0, 0, "Bloquer le compte", true},
      {"fiche", QStringLiteral("true"), QStringLiteral("0"), "Bloquer le compte", true},
      {"fiche", QJsonValue(), QJsonValue(), "Bloquer le compte", false},
  };
  for (const auto& c : cas) {
    QJsonObject compte = base;
    // A null in the table means that the key is left out of the reply, not that it is sent as
    // null.
    if (!c.bloque.isNull()) compte.insert(QStringLiteral("bloque"), c.bloque);
    if (!c.confirme.isNull()) compte.insert(QStringLiteral("confirme"), c.confirme);
    const QJsonObject reponse{
        {QStringLiteral("ok"), true},
        {QString::fromLatin1(c.cle), compte},
        {QStringLiteral("sessions"),
         QJsonArray{QJsonObject{{QStringLiteral("machine_nom"), QStringLiteral("PC-Lea")},
                                {QStringLiteral("plateforme"), QStringLiteral("windows")},
                                {QStringLiteral("vu_le"), QStringLiteral("2025-03-08 10:15:00")},
                                {QStringLiteral("revoquee"), 1}},
                    QJsonObject{{QStringLiteral("vu_le"), QStringLiteral("hier")}, {QStringLiteral("revoquee"), false}}}},
        {QStringLiteral("videos"), QJsonArray{QJsonObject{{QStringLiteral("cree_le"), QStringLiteral("2025-03-08 10:20:00")},
                                                          {QStringLiteral("type"), QStringLiteral("vertical")},
                                                          {QStringLiteral("duree_s"), 42.5}}}}};
    // Each round prescribes its reply before the page is pushed, since the record asks for its
    // data on its own. The number 7 need not belong to an account, because the reply is given in
    // full here.
    service.consigne(QJsonObject{{QStringLiteral("fichier"), QStringLiteral("admin.php")},
                                 {QStringLiteral("action"), QStringLiteral("utilisateur")},
                                 {QStringLiteral("statut"), 200},
                                 {QStringLiteral("corps_json"), reponse}});
    auto* fiche = pousser(std::make_unique<FicheUtilisateur>(*session->api(), 7, QStringLiteral("Léa")));
    ASSERT_TRUE(attendre([&] { return pret(fiche->chargeur()); })) << c.cle;
    EXPECT_EQ(service.dernierCorps(QStringLiteral("utilisateur")), QStringLiteral(R"({"id":7})"));
    EXPECT_EQ(texteDe(*fiche, "titre"), QStringLiteral("Léa"));
    QString infos = QStringLiteral("lea@orvane.test\n243970000009\nCréé le 07/03/2025 · vu le 08/03/2025 10:15");
    if (c.nonConfirme) infos += QStringLiteral("\nCompte non confirmé");
    // The expected text is built line by line: a date alone shows without a time, and the note on
    // confirmation is added as a last line only when the case asks for it.
    EXPECT_EQ(orvane_ui_test::part<TexteSelectionnable>(*fiche, "infos")->texte(), infos) << c.cle << c.confirme.toVariant().toString().toStdString();
    EXPECT_EQ(boutonBloquer(*fiche)->text(), QString::fromUtf8(c.bouton))
        << c.cle << " " << QJsonDocument(QJsonArray{c.bloque}).toJson().toStdString();
    // The second session has no machine name and no platform, so its separators stand with nothing
    // between them. Its "hier" is no date and is shown as sent, and "revoquee" false adds no
    // "fermée".
    EXPECT_EQ(textes(*fiche, "machine"),
              (QStringList{QStringLiteral("PC-Lea · windows · vu 08/03/2025 10:15 · fermée"), QStringLiteral(" ·  · vu hier")}));
    EXPECT_EQ(textes(*fiche, "video"), QStringList{QStringLiteral("08/03/2025 10:20 · vertical · 42.5 s")});
    // The page is taken off before the next round, so the rounds do not pile up on the navigator.
    navigateur->pop();
  }
}

// The record of an account lists the machines it signed in from, with this build's platform.
TEST_F(AdminService, LaFicheMontreLaMachineEtLaPlateformeDeLaConnexion) {
  // The sign-in itself creates the session that the record must list, so no reply is prescribed
  // here and the data comes from the service's own store.
  seConnecter();
  auto* ecran = pousser(std::make_unique<AdminScreen>(session.get()));
  ecran->onglets()->setCurrentIndex(1);
  Utilisateurs* liste = ecran->utilisateurs();
  ASSERT_TRUE(attendre([&] { return liste->lignes().size() == 1 && !liste->occupe(); }));
  QTest::mouseClick(liste->lignes()[0], Qt::LeftButton);
  // The cast gives null as long as another page is in front, so this waits for the record to be
  // opened by the click.
  ASSERT_TRUE(attendre([&] { return qobject_cast<FicheUtilisateur*>(navigateur->pageCourante()) != nullptr; }));
  auto* fiche = qobject_cast<FicheUtilisateur*>(navigateur->pageCourante());
  ASSERT_TRUE(attendre([&] { return pret(fiche->chargeur()); }));
  const QStringList machines = textes(*fiche, "machine");
  ASSERT_EQ(machines.size(), 1);
  // The text ends with the time of the sign-in, which differs at each run, so only the part before
  // it is compared.
  EXPECT_TRUE(machines[0].startsWith(QStringLiteral("poste-admin · linux · vu "))) << machines[0].toStdString();
}

// Blocks and then unblocks Bob through the record's button, following the request, the message,
// the reload and the stored flag each time. Bob is the second account, hence row 1 of the list,
// "compte_id" 2 in the bodies and index 1 in the service's data.
TEST_F(AdminService, BloquerSansQuestionPuisLaFicheMontreDebloquer) {
  seConnecter();
  creer(QStringLiteral("bob@orvane.test"), QStringLiteral("Bob"), QStringLiteral("Martin"));
  auto* ecran = pousser(std::make_unique<AdminScreen>(session.get()));
  ecran->onglets()->setCurrentIndex(1);
  Utilisateurs* liste = ecran->utilisateurs();
  ASSERT_TRUE(attendre([&] { return liste->lignes().size() == 2 && !liste->occupe(); }));
  QAbstractButton* bob = liste->lignes()[1];
  ASSERT_EQ(bob->text(), QStringLiteral("Bob Martin"));
  QTest::mouseClick(bob, Qt::LeftButton);
  ASSERT_TRUE(attendre([&] { return qobject_cast<FicheUtilisateur*>(navigateur->pageCourante()) != nullptr; }));
  auto* fiche = qobject_cast<FicheUtilisateur*>(navigateur->pageCourante());
  ASSERT_TRUE(attendre([&] { return pret(fiche->chargeur()); }));
  EXPECT_EQ(texteDe(*fiche, "titre"), QStringLiteral("Bob Martin"));
  EXPECT_TRUE(orvane_ui_test::part<TexteSelectionnable>(*fiche, "infos")->texte().startsWith(QStringLiteral("bob@orvane.test\n")));
  // Bob was created directly and has never signed in, so the record shows no machine, and the note
  // on missing videos takes the place of the rows.
  EXPECT_EQ(textes(*fiche, "aucuneVideo"), QStringList{QStringLiteral("Aucune vidéo.")});
  EXPECT_TRUE(textes(*fiche, "machine").isEmpty());

  // One press sends the request: the answer comes with no question before it.
  QTest::mouseClick(boutonBloquer(*fiche), Qt::LeftButton);
  DialogueOrvane* message = dialogue(QStringLiteral("messageAdmin"));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(questionsMontrees(), 0);
  EXPECT_EQ(texteDe(*message, "titreDialogue"), QStringLiteral("C'est fait"));
  EXPECT_EQ(orvane_ui_test::part<TexteSelectionnable>(*message, "texteMessage")->texte(),
            QStringLiteral("Compte bloqué : ses sessions sont refusées."));
  EXPECT_EQ(service.dernierCorps(QStringLiteral("compte_bloquer")), QStringLiteral(R"({"compte_id":2,"bloque":true})"));
  // The reload is counted while the message is still open: the record does not wait for "Fermer"
  // before it loads again.
  EXPECT_EQ(fiche->rechargements(), 1);
  // The request count is checked along with the state, so the loader's state from before the
  // reload cannot end the wait.
  ASSERT_TRUE(attendre([&] { return pret(fiche->chargeur()) && service.nombre(QStringLiteral("utilisateur")) == 2; }));
  EXPECT_EQ(boutonBloquer(*fiche)->text(), QStringLiteral("Débloquer le compte"));
  QTest::mouseClick(orvane_ui_test::part<QAbstractButton>(*message, "fermer"), Qt::LeftButton);
  // This reads the service's own data, which shows that the account was really changed and not
  // just the label of the button.
  EXPECT_TRUE(service.donnees().value(QStringLiteral("comptes")).toArray().at(1).toObject().value(QStringLiteral("bloque")).toBool());

  // Nor does unblocking.
  QTest::mouseClick(boutonBloquer(*fiche), Qt::LeftButton);
  message = dialogue(QStringLiteral("messageAdmin"));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(questionsMontrees(), 0);
  EXPECT_EQ(orvane_ui_test::part<TexteSelectionnable>(*message, "texteMessage")->texte(), QStringLiteral("Compte débloqué."));
  EXPECT_EQ(service.dernierCorps(QStringLiteral("compte_bloquer")), QStringLiteral(R"({"compte_id":2,"bloque":false})"));
  QTest::mouseClick(orvane_ui_test::part<QAbstractButton>(*message, "fermer"), Qt::LeftButton);
  ASSERT_TRUE(attendre([&] { return pret(fiche->chargeur()) && service.nombre(QStringLiteral("utilisateur")) == 3; }));
  EXPECT_EQ(boutonBloquer(*fiche)->text(), QStringLiteral("Bloquer le compte"));

  // Leaving the record loads the list's page again.
  navigateur->pop();
  // The first load of the list made one request, so a count of 2 means one more after the record
  // was closed.
  EXPECT_TRUE(attendre([&] { return service.nombre(QStringLiteral("utilisateurs")) == 2; }));
}

// A refused action must leave the record alone: the message carries the service's own words, the
// reload counter stays at 0, and the only "utilisateur" request is the one that first loaded the
// page. The account opened is number 1, the signed-in administrator, which is what makes the
// service refuse.
TEST_F(AdminService, UnRefusMontreRefuseSansRecharger) {
  seConnecter();
  auto* fiche = pousser(std::make_unique<FicheUtilisateur>(*session->api(), 1, QStringLiteral("Ana Diaz")));
  ASSERT_TRUE(attendre([&] { return pret(fiche->chargeur()); }));
  // The service does not let an administrator block their own account.
  QTest::mouseClick(boutonBloquer(*fiche), Qt::LeftButton);
  DialogueOrvane* message = dialogue(QStringLiteral("messageAdmin"));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(texteDe(*message, "titreDialogue"), QStringLiteral("Refusé"));
  EXPECT_EQ(orvane_ui_test::part<TexteSelectionnable>(*message, "texteMessage")->texte(),
            QStringLiteral("Vous ne pouvez pas bloquer votre propre compte."));
  EXPECT_EQ(fiche->rechargements(), 0);
  EXPECT_EQ(service.nombre(QStringLiteral("utilisateur")), 1);
  QTest::mouseClick(orvane_ui_test::part<QAbstractButton>(*message, "fermer"), Qt::LeftButton);
}

// Calls the actions directly through ApiOrvane, past the screens, as an account without the right.
// The refusal must therefore come from the service and not from a hidden button. Even the unknown
// action "inconnue" gets "interdit", so the right is judged before the action's name.
TEST_F(AdminService, LeServiceRefuseChaqueActionAUnPorteurSansLeDroit) {
  seConnecter(QStringLiteral("eve@orvane.test"), false);
  ApiOrvane& api = *session->api();
  const struct {
    const char* action;
    CorpsOrvane corps;
  } cas[] = {
      {"tableau", {}},
      {"utilisateurs", {{QStringLiteral("recherche"), QString()}, {QStringLiteral("page"), 1}}},
      {"utilisateur", {{QStringLiteral("id"), 1}}},
      {"compte_bloquer", {{QStringLiteral("compte_id"), 1}, {QStringLiteral("bloque"), true}}},
      {"versions", {}},
      {"version_retirer", {{QStringLiteral("id"), 1}}},
      {"version_debut", {{QStringLiteral("plateforme"), QStringLiteral("windows")}, {QStringLiteral("version"), QStringLiteral("1.0.0")},
                         {QStringLiteral("build"), 1}, {QStringLiteral("nom_fichier"), QStringLiteral("a.exe")},
                         {QStringLiteral("taille"), 0}, {QStringLiteral("notes"), QString()}}},
      {"version_fin", {{QStringLiteral("envoi_id"), QStringLiteral("x")}, {QStringLiteral("sha256"), QString(64, u'0')}}},
      {"inconnue", {}},
  };
  for (const auto& c : cas) {
    try {
      // resoudre waits for the reply and lets the error through as an exception. The line after it
      // is reached only when the call succeeded, which is the failure this loop looks for.
      resoudre(api.appeler(QStringLiteral("admin.php"), QString::fromLatin1(c.action), c.corps));
      ADD_FAILURE() << c.action << " was accepted";
    } catch (const ErreurOrvane& erreur) {
      EXPECT_EQ(erreur.code, QStringLiteral("interdit")) << c.action;
      EXPECT_EQ(erreur.message, QStringLiteral("Réservé à l'administrateur.")) << c.action;
    }
  }
  try {
    // A chunk is sent through a method of its own with raw bytes, so it cannot be a row of the
    // table above and is tried separately.
    resoudre(api.envoyerMorceau({{QStringLiteral("envoi_id"), QStringLiteral("x")}, {QStringLiteral("index"), QStringLiteral("0")}},
                                QByteArray(16, 'a')));
    ADD_FAILURE() << "version_morceau was accepted";
  } catch (const ErreurOrvane& erreur) {
    EXPECT_EQ(erreur.code, QStringLiteral("interdit"));
  }
  // Without a token the session is what is missing.
  ApiOrvane anonyme(QString(40, u'a'), std::nullopt, service.adresse());
  try {
    // The code differs on purpose from the loop above: "session" says that nobody is signed in,
    // "interdit" that the account lacks the right.
    resoudre(anonyme.appeler(QStringLiteral("admin.php"), QStringLiteral("tableau")));
    ADD_FAILURE() << "an anonymous request was accepted";
  } catch (const ErreurOrvane& erreur) {
    EXPECT_EQ(erreur.code, QStringLiteral("session"));
  }
  // The refusals must also have had no effect: the first account, the target of "compte_bloquer",
  // is not blocked, and "version_debut" has left no upload behind.
  EXPECT_FALSE(service.donnees().value(QStringLiteral("comptes")).toArray().at(0).toObject().value(QStringLiteral("bloque")).toBool());
  EXPECT_TRUE(service.donnees().value(QStringLiteral("envois")).toObject().isEmpty());
}

// Covers two levels of the same rule. First the session's state says the account is no
// administrator: the screen shows the notice, builds no tabs and sends nothing. Then a prescribed
// state claims the right, so the tabs do appear, but the service still judges by its own data and
// the loader shows its refusal.
TEST_F(AdminService, SansLeDroitLaConsoleLeDit) {
  seConnecter(QStringLiteral("eve@orvane.test"), false);
  auto* ecran = pousser(std::make_unique<AdminScreen>(session.get()));
  EXPECT_EQ(texteDe(*ecran, "titre"), QStringLiteral("Administration"));
  ASSERT_NE(ecran->reserve(), nullptr);
  EXPECT_EQ(ecran->reserve()->text(), QStringLiteral("Réservé à l'administrateur."));
  EXPECT_EQ(ecran->onglets(), nullptr);
  // The pause gives a request sent by mistake the time to reach the service before the count is
  // read.
  QTest::qWait(100);
  EXPECT_EQ(service.nombre(QStringLiteral("tableau")), 0);

  // A state that still claims the right: the service refuses, and the loader says it.
  const QJsonObject etat{{QStringLiteral("compte"), QJsonObject{{QStringLiteral("email"), QStringLiteral("eve@orvane.test")},
                                                               {QStringLiteral("admin"), true}}}};
  service.consigne(QJsonObject{{QStringLiteral("fichier"), QStringLiteral("compte.php")},
                               {QStringLiteral("action"), QStringLiteral("etat")},
                               {QStringLiteral("statut"), 200},
                               {QStringLiteral("corps_json"), QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("etat"), etat}}}});
  // The claimed right reaches the session only through this refresh, so the instruction comes
  // before it and the new screen after it.
  resoudre(session->rafraichir());
  ASSERT_TRUE(session->etat()->compte.admin);
  auto* console = pousser(std::make_unique<AdminScreen>(session.get()));
  ASSERT_NE(console->onglets(), nullptr);
  Chargeur* chargeur = console->tableau()->chargeur();
  ASSERT_TRUE(attendre([&] { return chargeur->etat() == Chargeur::Etat::echec; }));
  EXPECT_EQ(chargeur->messageEchec(), QStringLiteral("Réservé à l'administrateur."));
}

// Opens the console the way the account menu does: the choice "admin" runs the destination given
// to the button, and the screen must come up with its tabs and load the dashboard once.
TEST_F(AdminService, LeMenuDuCompteOuvreLaConsole) {
  seConnecter();
  auto* barre = pousser(std::make_unique<QWidget>());
  SessionOrvane* suivie = session.get();
  BoutonCompte::Destinations destinations;
  // The lambda copies the bare pointer, so the session has to outlive the button; it belongs to
  // the fixture, which it does.
  destinations.admin = [suivie](QWidget* depuis) { return ouvrirAdministration(depuis, suivie); };
  // The button lives on the stack although it has a parent. That works because it is destroyed at
  // the end of the test while the parent still exists, and Qt then takes it off the parent's list
  // of children.
  BoutonCompte bouton(suivie, std::move(destinations), barre);
  // The choice is started without being waited for; the test watches the navigator instead to see
  // the console arrive.
  QCoro::connect(bouton.choisir(QStringLiteral("admin")), &bouton, [] {});
  ASSERT_TRUE(attendre([&] { return qobject_cast<AdminScreen*>(navigateur->pageCourante()) != nullptr; }));
  EXPECT_NE(qobject_cast<AdminScreen*>(navigateur->pageCourante())->onglets(), nullptr);
  EXPECT_TRUE(attendre([&] { return service.nombre(QStringLiteral("tableau")) == 1; }));
  navigateur->pop();
}

}  // namespace
