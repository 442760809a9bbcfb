/*
 * Exercises the session and the contacts store against the local service, from sign-up to
 * sign-out, including faults, late answers and restarts. The fixture keeps the token store's
 * content, the preferences file and the service outside the session, so a test can destroy the
 * session and start another on what was stored. Tests script replies before the call that meets
 * them, then compare three places: the session in memory, what is stored, and what the service
 * recorded. A counter of change signals shows whether an operation announced anything.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>

#include <app/services/contacts_orvane.h>
#include <app/services/session_orvane.h>
#include "service_local.h"

namespace {

using namespace std::chrono_literals;

// The tail shared by request bodies that open a session: it starts with a comma and closes the
// object, to be appended to the fields before it. Bodies are compared as text, so the order of the
// keys counts as well as their values.
const QString kIdentite = QStringLiteral(
    ",\"machine_id\":\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\",\"machine_nom\":\"poste-test\","
    "\"plateforme\":\"linux\",\"version_app\":\"1.1.2+5\"}");

class SessionService : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(service.demarre()) << "tools/orvane-service did not start"; }

  // Builds a session without starting it. The token store wraps the fixture's shared content and
  // the preferences point to one file, so successive sessions of a test see the same stored data,
  // as after a restart.
  std::unique_ptr<SessionOrvane> nouvelle(const QUrl& adresse) {
    SessionOrvane::Dependances dependances;
    const QString chemin = dossier.filePath(QStringLiteral("prefs.ini"));
    dependances.preferences = [chemin] { return std::make_unique<QSettings>(chemin, QSettings::IniFormat); };
    dependances.coffre = std::make_unique<CoffreMemoire>(coffre);
    dependances.adresse = adresse;
    dependances.machine = [](QSettings&) {
      MachineOrvane machine;
      // Forty times the letter a, the same identifier that the expected request tail spells out.
      machine.identifiant = QString(40, u'a');
      machine.nomPoste = QStringLiteral("poste-test");
      return machine;
    };
    dependances.delais = kDelaisRepondus;
    auto nouvelleSession = std::make_unique<SessionOrvane>(std::move(dependances));
    // The sign-out has a wait of its own beside the client's, so it is lengthened separately; a
    // slow machine would otherwise cut it short.
    nouvelleSession->delaiDeconnexion = kDelaisRepondus.appel;
    QObject::connect(nouvelleSession.get(), &SessionOrvane::aChange, [this] { ++notifications; });
    return nouvelleSession;
  }

  // Starts a session on the service unless another address is given. The default interval of 900
  // seconds keeps periodic refreshes out of the request counts; the test of those refreshes passes
  // 100 ms.
  void demarrer(std::optional<QUrl> adresse = std::nullopt,
                std::chrono::milliseconds intervalle = std::chrono::seconds(900)) {
    // The new session is built before the old one is destroyed by the assignment. Tests that play
    // a restart therefore reset the session first, so that the two do not overlap.
    session = nouvelle(adresse.value_or(service.adresse()));
    // Set before the start, so that the session already has the interval when it begins its work.
    session->intervalleRafraichissement = intervalle;
    resoudre(session->demarrer());
  }

  // Creates the account, then signs in, and needs a started session. The assertion ends this
  // helper alone, not the test that called it.
  void seConnecter() {
    service.creerCompte({{QStringLiteral("email"), QStringLiteral("ana@orvane.test")},
                         {QStringLiteral("mot_de_passe"), QStringLiteral("motdepasse1")},
                         {QStringLiteral("prenom"), QStringLiteral("Ana")},
                         {QStringLiteral("nom"), QStringLiteral("Diaz")}});
    resoudre(session->connexion(QStringLiteral("ana@orvane.test"), QStringLiteral("motdepasse1")));
    ASSERT_TRUE(session->connecte());
  }

  // Expects the operation to fail and returns its error. A success is recorded as a test failure
  // and gives nullopt, so callers assert the result before reading it. An exception of another
  // type is not caught and fails the test.
  template <typename T>
  std::optional<ErreurOrvane> echec(QCoro::Task<T> operation) {
    try {
      resoudre(std::move(operation));
    } catch (const ErreurOrvane& erreur) {
      return erreur;
    }
    ADD_FAILURE() << "the operation succeeded";
    return std::nullopt;
  }

  // Opens the file anew at each call, so it reads what the session has written. QSettings cannot
  // be copied; returning it this way relies on C++17 building it in place.
  QSettings preferences() { return QSettings(dossier.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat); }
  // The state is kept as JSON text under one key. A missing key or unreadable text gives an empty
  // object, and the fields read from it are then empty.
  QJsonObject etatStocke() {
    return QJsonDocument::fromJson(preferences().value(QStringLiteral("orvane.etat")).toString().toUtf8()).object();
  }
  // The service's record of the session whose token the application holds.
  QJsonObject sessionDuService() {
    if (!coffre->jeton) return {};
    // The service lists sessions by the SHA-256 of their token in hexadecimal, so the held token
    // is hashed the same way to find its record.
    const QString empreinte =
        QString::fromLatin1(QCryptographicHash::hash(coffre->jeton->toUtf8(), QCryptographicHash::Sha256).toHex());
    for (const QJsonValue& s : service.donnees().value(QStringLiteral("sessions")).toArray()) {
      if (s.toObject().value(QStringLiteral("jeton_sha256")).toString() == empreinte) return s.toObject();
    }
    return {};
  }

  QTemporaryDir dossier;
  ServiceLocal service;
  // Held by the fixture and shared with each session's store, so it outlives them; tests read it,
  // empty it or make it unusable directly.
  std::shared_ptr<CoffreMemoire::Contenu> coffre = std::make_shared<CoffreMemoire::Contenu>();
  // Declared after the service, hence destroyed before it: the session goes while the service is
  // still up, unless the test stopped it.
  std::unique_ptr<SessionOrvane> session;
  int notifications = 0;
};

TEST_F(SessionService, SignUpResendAndConfirmation) {
  demarrer();
  // The address, surname and first name are sent without their outer blanks, while the telephone
  // and the password go as typed. The blanks in these arguments are there to show the difference
  // in the body below.
  QStringList canaux = resoudre(session->inscription(
      QStringLiteral("Mme"), QStringLiteral("  zoe@orvane.test "), QStringLiteral(" secret 12 "), QStringLiteral("  Kabila "),
      QStringLiteral(" Zoé "), QStringLiteral(" 243812345678")));
  EXPECT_EQ(canaux, QStringList({QStringLiteral("whatsapp"), QStringLiteral("email")}));
  EXPECT_EQ(service.dernierCorps(QStringLiteral("inscription")),
            QStringLiteral("{\"civilite\":\"Mme\",\"prenom\":\"Zoé\",\"nom\":\"Kabila\",\"email\":\"zoe@orvane.test\","
                           "\"telephone\":\" 243812345678\",\"mot_de_passe\":\" secret 12 \"") +
                kIdentite);
  // The reply brought channels but no token, so the sign-up leaves nothing signed in and nothing
  // stored.
  EXPECT_FALSE(session->connecte());
  EXPECT_FALSE(coffre->jeton.has_value());
  EXPECT_FALSE(preferences().contains(QStringLiteral("orvane.etat")));

  canaux = resoudre(session->renvoyerCode(QStringLiteral(" zoe@orvane.test ")));
  EXPECT_EQ(service.dernierCorps(QStringLiteral("renvoyer_code")), QStringLiteral("{\"email\":\"zoe@orvane.test\"}"));
  EXPECT_EQ(canaux.size(), 2);

  // The right password is still refused while the account is unconfirmed, and the refusal must not
  // open a session.
  const auto refus = echec(session->connexion(QStringLiteral("zoe@orvane.test"), QStringLiteral(" secret 12 ")));
  ASSERT_TRUE(refus);
  EXPECT_EQ(refus->code, QStringLiteral("non_confirme"));
  EXPECT_FALSE(session->connecte());

  const QString code = service.code(QStringLiteral("confirmation"), QStringLiteral("zoe@orvane.test"));
  ASSERT_EQ(code.size(), 6);
  // Blanks around a pasted address or code are removed before sending. Confirming also signs in,
  // which is why this body ends with the machine's identity.
  resoudre(session->confirmerCompte(QStringLiteral(" zoe@orvane.test"), u' ' + code + u' '));
  EXPECT_EQ(service.dernierCorps(QStringLiteral("confirmer_compte")),
            QStringLiteral("{\"email\":\"zoe@orvane.test\",\"code\":\"%1\"").arg(code) + kIdentite);
  EXPECT_TRUE(session->connecte());
  EXPECT_TRUE(session->enLigne());
  EXPECT_EQ(session->etat()->compte.prenom, QStringLiteral("Zoé"));
  EXPECT_EQ(etatStocke().value(QStringLiteral("compte")).toObject().value(QStringLiteral("email")).toString(),
            QStringLiteral("zoe@orvane.test"));
  // Looks the session up by its token on the service's side, to see that the identity was recorded
  // and not merely sent.
  const QJsonObject enregistree = sessionDuService();
  EXPECT_EQ(enregistree.value(QStringLiteral("machine_id")).toString(), QString(40, u'a'));
  EXPECT_EQ(enregistree.value(QStringLiteral("version_app")).toString(), QStringLiteral("1.1.2+5"));
  EXPECT_GE(notifications, 1);
}

TEST_F(SessionService, SignInProfileAndEmailChange) {
  demarrer();
  seConnecter();
  EXPECT_EQ(service.dernierCorps(QStringLiteral("connexion")),
            QStringLiteral("{\"email\":\"ana@orvane.test\",\"mot_de_passe\":\"motdepasse1\"") + kIdentite);
  // Kept to show further down that neither a profile change nor a change of address replaces the
  // token.
  const std::optional<QString> jeton = coffre->jeton;
  ASSERT_TRUE(jeton.has_value());

  // Names lose their outer blanks but the telephone keeps its own: "2782 " arrives with the blank,
  // as at sign-up.
  resoudre(session->modifierProfil(QStringLiteral("M."), QStringLiteral(" Nkosi "), QStringLiteral(" Sipho "),
                                         QStringLiteral("2782 ")));
  const QJsonObject profil = service.derniere(QStringLiteral("profil"));
  EXPECT_EQ(profil.value(QStringLiteral("corps")).toString(),
            QStringLiteral("{\"civilite\":\"M.\",\"prenom\":\"Sipho\",\"nom\":\"Nkosi\",\"telephone\":\"2782 \"}"));
  EXPECT_EQ(profil.value(QStringLiteral("entetes")).toObject().value(QStringLiteral("Authorization")).toString(),
            QStringLiteral("Bearer ") + *jeton);
  EXPECT_EQ(session->etat()->compte.prenom, QStringLiteral("Sipho"));
  EXPECT_EQ(session->etat()->compte.civilite, QStringLiteral("M."));
  EXPECT_EQ(coffre->jeton, jeton);
  EXPECT_EQ(etatStocke().value(QStringLiteral("compte")).toObject().value(QStringLiteral("nom")).toString(),
            QStringLiteral("Nkosi"));

  const QString message = resoudre(session->changerEmail(QStringLiteral(" neuf@orvane.test ")));
  EXPECT_EQ(service.dernierCorps(QStringLiteral("changer_email")), QStringLiteral("{\"email\":\"neuf@orvane.test\"}"));
  EXPECT_TRUE(message.contains(QStringLiteral("neuf@orvane.test")));
  // Asking for the change sends a code; the account keeps its old address until that code is
  // confirmed.
  EXPECT_EQ(session->etat()->compte.email, QStringLiteral("ana@orvane.test"));

  // The service files this code under the account's id, not the address, so the id is read from
  // its data first. The test has created one account, hence the first element.
  const QString id = QString::number(service.donnees().value(QStringLiteral("comptes")).toArray()[0].toObject()
                                         .value(QStringLiteral("id")).toInteger());
  const QString code = service.code(QStringLiteral("email"), id);
  resoudre(session->confirmerEmail(QStringLiteral("neuf@orvane.test "), code));
  EXPECT_EQ(service.dernierCorps(QStringLiteral("confirmer_email")),
            QStringLiteral("{\"email\":\"neuf@orvane.test\",\"code\":\"%1\"}").arg(code));
  EXPECT_EQ(session->etat()->compte.email, QStringLiteral("neuf@orvane.test"));
  EXPECT_EQ(coffre->jeton, jeton);
}

TEST_F(SessionService, ForgottenPasswordResetAndSignOut) {
  service.creerCompte({{QStringLiteral("email"), QStringLiteral("ana@orvane.test")},
                       {QStringLiteral("mot_de_passe"), QStringLiteral("motdepasse1")}});
  demarrer();
  // Asking for a code changes nothing in the session, so no change is announced and the counter
  // stays at 0.
  resoudre(session->demanderCode(QStringLiteral(" ana@orvane.test ")));
  EXPECT_EQ(service.dernierCorps(QStringLiteral("oubli")), QStringLiteral("{\"email\":\"ana@orvane.test\"}"));
  EXPECT_FALSE(session->connecte());
  EXPECT_EQ(notifications, 0);

  const QString code = service.code(QStringLiteral("oubli"), QStringLiteral("ana@orvane.test"));
  // A reset signs in by itself, so its body carries the machine's identity. The address and code
  // are trimmed, but the new password keeps its blanks.
  resoudre(session->reinitialiser(QStringLiteral("ana@orvane.test "), u' ' + code, QStringLiteral(" nouveau 2 ")));
  EXPECT_EQ(service.dernierCorps(QStringLiteral("reinitialiser")),
            QStringLiteral("{\"email\":\"ana@orvane.test\",\"code\":\"%1\",\"mot_de_passe\":\" nouveau 2 \"").arg(code) +
                kIdentite);
  ASSERT_TRUE(session->connecte());
  // Copied now, because the sign-out clears the store and the header checked below must carry this
  // token.
  const QString jeton = *coffre->jeton;

  resoudre(session->deconnexion());
  const QJsonObject sortie = service.derniere(QStringLiteral("deconnexion"));
  EXPECT_EQ(sortie.value(QStringLiteral("corps")).toString(), QStringLiteral("{}"));
  EXPECT_EQ(sortie.value(QStringLiteral("entetes")).toObject().value(QStringLiteral("Authorization")).toString(),
            QStringLiteral("Bearer ") + jeton);
  EXPECT_FALSE(session->connecte());
  EXPECT_FALSE(session->etat().has_value());
  EXPECT_FALSE(coffre->jeton.has_value());
  EXPECT_FALSE(preferences().contains(QStringLiteral("orvane.etat")));

  // Signs in with the blanks included, which shows that the service holds the password exactly as
  // it was typed.
  resoudre(session->connexion(QStringLiteral("ana@orvane.test"), QStringLiteral(" nouveau 2 ")));
  EXPECT_TRUE(session->connecte());
}

TEST_F(SessionService, ASignUpAnsweredWithATokenSignsInAtOnce) {
  // Queued before the session starts; it replaces the service's own answer to the sign-up with one
  // that already holds a token and a state.
  service.consigne(QJsonObject{
      {QStringLiteral("fichier"), QStringLiteral("compte.php")},
      {QStringLiteral("action"), QStringLiteral("inscription")},
      {QStringLiteral("corps_json"),
       QJsonObject{{QStringLiteral("ok"), true},
                   {QStringLiteral("jeton"), QStringLiteral("direct")},
                   {QStringLiteral("etat"), QJsonObject{{QStringLiteral("compte"),
                                                         QJsonObject{{QStringLiteral("email"), QStringLiteral("d@o.fr")}}}}},
                   {QStringLiteral("canaux"), QJsonArray{QStringLiteral("email")}}}}});
  demarrer();
  const QStringList canaux = resoudre(session->inscription(QStringLiteral("M."), QStringLiteral("d@o.fr"),
                                                                 QStringLiteral("motdepasse"), QStringLiteral("N"),
                                                                 QStringLiteral("P"), QStringLiteral("33")));
  // The reply does list "email", yet the result is empty: with a token received there is no code
  // to wait for.
  EXPECT_TRUE(canaux.isEmpty());
  EXPECT_TRUE(session->connecte());
  EXPECT_EQ(coffre->jeton, QStringLiteral("direct"));
}

struct CasIncomplet {
  const char* name;
  const char* corps;
};

void PrintTo(const CasIncomplet& c, std::ostream* out) { *out << c.name; }

// Joins the fixture with a parameter, so each row gets a service, a folder and a token store of
// its own.
class ReponsesIncompletes : public SessionService, public ::testing::WithParamInterface<CasIncomplet> {};

// Each row is a reply that says ok but lacks a usable token or state. The sign-in must fail as a
// whole, since keeping half of it would leave a token without a state, or the reverse.
TEST_P(ReponsesIncompletes, AreAServerErrorAndStoreNothing) {
  service.consigne(QJsonObject{{QStringLiteral("fichier"), QStringLiteral("compte.php")},
                               {QStringLiteral("action"), QStringLiteral("connexion")},
                               {QStringLiteral("corps"), QString::fromUtf8(GetParam().corps)}});
  demarrer();
  const auto erreur = echec(session->connexion(QStringLiteral("a@o.fr"), QStringLiteral("x")));
  ASSERT_TRUE(erreur);
  EXPECT_EQ(erreur->code, QStringLiteral("serveur"));
  // The number in the message is the HTTP status: the service answered 200, and it is the content
  // that was refused.
  EXPECT_EQ(erreur->message, QStringLiteral("Réponse inattendue du serveur (200)."));
  EXPECT_FALSE(session->connecte());
  // The client's own token is checked beside the store, because a token left there would make
  // later requests look signed in.
  EXPECT_FALSE(session->api()->jeton.has_value());
  EXPECT_FALSE(coffre->jeton.has_value());
  EXPECT_FALSE(preferences().contains(QStringLiteral("orvane.etat")));
  // The session never changed, so a listener must not be told that it did.
  EXPECT_EQ(notifications, 0);
}

// The rows fail one after the other on a missing token, an empty one, a number instead of text, a
// missing state, a state that is text, and a profile that is text.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReponsesIncompletes,
    ::testing::Values(CasIncomplet{"nothing", R"({"ok":true})"},
                      CasIncomplet{"empty_token", R"({"ok":true,"jeton":"","etat":{}})"},
                      CasIncomplet{"number_token", R"({"ok":true,"jeton":5,"etat":{}})"},
                      CasIncomplet{"no_state", R"({"ok":true,"jeton":"t"})"},
                      CasIncomplet{"state_not_object", R"({"ok":true,"jeton":"t","etat":"x"})"},
                      CasIncomplet{"profile_not_object", R"({"ok":true,"jeton":"t","etat":{"compte":"x"}})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionService, ARefusedOperationLeavesTheSessionAsItWas) {
  demarrer();
  seConnecter();
  // The sign-in has already announced changes, so the count is compared with this value and not
  // with 0.
  const int avant = notifications;
  service.consigne(QJsonObject{
      {QStringLiteral("fichier"), QStringLiteral("compte.php")},
      {QStringLiteral("action"), QStringLiteral("profil")},
      {QStringLiteral("statut"), 422},
      {QStringLiteral("corps_json"), QJsonObject{{QStringLiteral("ok"), false},
                                                 {QStringLiteral("erreur"), QStringLiteral("champs")},
                                                 {QStringLiteral("message"), QStringLiteral("Indiquez votre nom.")}}}});
  // The service is scripted to refuse with 422, whatever the fields hold. The message shown must
  // be the service's own, and the earlier profile stays both in memory and on disk.
  const auto erreur = echec(session->modifierProfil(QStringLiteral("M."), QString(), QString(), QString()));
  ASSERT_TRUE(erreur);
  EXPECT_EQ(erreur->message, QStringLiteral("Indiquez votre nom."));
  EXPECT_EQ(session->etat()->compte.prenom, QStringLiteral("Ana"));
  EXPECT_EQ(etatStocke().value(QStringLiteral("compte")).toObject().value(QStringLiteral("prenom")).toString(),
            QStringLiteral("Ana"));
  EXPECT_EQ(notifications, avant);
}

// One kind of answer to a refresh and the session expected after it: signed in or not, on line or
// not, and whether the change was announced.
struct CasRafraichir {
  const char* name;
  const char* consigne;  // an instruction for "etat", or "" for the service's own answer
  bool connecte;
  bool enLigne;
  bool notifie;
};

void PrintTo(const CasRafraichir& c, std::ostream* out) { *out << c.name; }

class Rafraichir : public SessionService, public ::testing::WithParamInterface<CasRafraichir> {};

TEST_P(Rafraichir, ChangesTheSessionByTheKindOfAnswer) {
  demarrer();
  seConnecter();
  const std::optional<QString> jeton = coffre->jeton;
  const int avant = notifications;
  // An empty instruction queues nothing, so the service gives its real answer.
  if (*GetParam().consigne != '\0') {
    QJsonObject consigne = QJsonDocument::fromJson(GetParam().consigne).object();
    // The file and action are the same for all rows and are added here, which leaves a row with
    // the fault or reply alone.
    consigne.insert(QStringLiteral("fichier"), QStringLiteral("compte.php"));
    consigne.insert(QStringLiteral("action"), QStringLiteral("etat"));
    // A held request gets no answer, so the short wait of 400 ms is used for it; with the usual
    // one the row would last 30 seconds.
    if (consigne.value(QStringLiteral("faute")) == QStringLiteral("tenir")) session->api()->delais = kDelaisTenus;
    service.consigne(consigne);
  }
  resoudre(session->rafraichir());
  // Back to the long wait before the second refresh, which is really answered and must not time
  // out on a busy machine.
  session->api()->delais = kDelaisRepondus;
  EXPECT_EQ(session->connecte(), GetParam().connecte);
  EXPECT_EQ(session->enLigne(), GetParam().enLigne);
  // Compares whether anything was announced, not how many times.
  EXPECT_EQ(notifications > avant, GetParam().notifie);
  // The stored token and state follow the signed-in flag: a lost connection keeps both, while an
  // ended session removes both.
  EXPECT_EQ(coffre->jeton.has_value(), GetParam().connecte);
  EXPECT_EQ(preferences().contains(QStringLiteral("orvane.etat")), GetParam().connecte);

  if (!GetParam().enLigne) {
    // Back on line with the next successful refresh.
    resoudre(session->rafraichir());
    EXPECT_TRUE(session->enLigne());
    EXPECT_EQ(coffre->jeton, jeton);
  }
}

// An answer with the code "session" signs out but leaves the session on line, since the service
// did reply. A cut or held reply does the opposite: off line, still signed in. The code
// "maintenance" and a state that is a list change nothing and are not announced.
INSTANTIATE_TEST_SUITE_P(
    Answers, Rafraichir,
    ::testing::Values(
        CasRafraichir{"success", "", true, true, true},
        CasRafraichir{"session_code_signs_out",
                      R"({"statut":401,"corps_json":{"ok":false,"erreur":"session","message":"Session expirée."}})", false,
                      true, true},
        CasRafraichir{"cut_connection_is_offline", R"({"faute":"couper","octets_corps":4})", true, false, true},
        CasRafraichir{"time_out_is_offline", R"({"faute":"tenir"})", true, false, true},
        CasRafraichir{"other_code_changes_nothing", R"({"corps_json":{"ok":false,"erreur":"maintenance"}})", true, true,
                      false},
        CasRafraichir{"unusable_state_changes_nothing", R"({"corps_json":{"ok":true,"etat":[]}})", true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionService, ARefreshWithAnEmptyTokenSendsNothing) {
  demarrer();
  seConnecter();
  // The optional holds a value here, but an empty one. Having a value is thus not enough to count
  // as signed in or to send a request.
  session->api()->jeton = QString();
  EXPECT_FALSE(session->connecte());
  resoudre(session->rafraichir());
  EXPECT_EQ(service.nombre(QStringLiteral("etat")), 0);
}

TEST_F(SessionService, SignOutClearsEvenWithTheServiceDownOrSilent) {
  demarrer();
  seConnecter();
  service.consigne(QJsonObject{{QStringLiteral("fichier"), QStringLiteral("compte.php")},
                               {QStringLiteral("action"), QStringLiteral("deconnexion")},
                               {QStringLiteral("faute"), QStringLiteral("tenir")}});
  // The service will hold this request, so the sign-out's own wait is cut to 400 ms; the fixture
  // had set it to 30 seconds.
  session->delaiDeconnexion = kDelaisTenus.appel;
  resoudre(session->deconnexion());
  EXPECT_FALSE(session->connecte());
  // Clearing does not depend on the answer: the wait runs out, no error reaches the caller, and
  // the token is gone.
  EXPECT_FALSE(coffre->jeton.has_value());

  seConnecter();
  // Stopped after the second sign-in, so this time the connection itself fails instead of staying
  // silent.
  service.arreter();
  resoudre(session->deconnexion());
  EXPECT_FALSE(session->connecte());
  EXPECT_FALSE(session->etat().has_value());
  EXPECT_FALSE(coffre->jeton.has_value());
  EXPECT_FALSE(preferences().contains(QStringLiteral("orvane.etat")));
}

// Guards against a late answer to a refresh writing its state back after the user has signed out.
TEST_F(SessionService, ARefreshAnsweredAfterASignOutDoesNotSignBackIn) {
  demarrer();
  seConnecter();
  service.consigne(QJsonObject{{QStringLiteral("fichier"), QStringLiteral("compte.php")},
                               {QStringLiteral("action"), QStringLiteral("etat")},
                               {QStringLiteral("retard_ms"), 300}});
  // A QCoro task runs at once up to its first suspension, so the refresh is under way before the
  // sign-out begins. Its answer is delayed by 300 ms to come late.
  auto rafraichissement = session->rafraichir();
  resoudre(session->deconnexion());
  // Runs the refresh to its end before checking, otherwise the late answer would not have been
  // handled yet.
  resoudre(std::move(rafraichissement));
  // The request did reach the service, so the checks below are about its answer and not about a
  // refresh that was never sent.
  EXPECT_EQ(service.nombre(QStringLiteral("etat")), 1);
  EXPECT_FALSE(session->connecte());
  EXPECT_FALSE(preferences().contains(QStringLiteral("orvane.etat")));
}

// The service answers `action` a second late, with what it held when the request came.
void retenirLaReponse(ServiceLocal& service, const QString& action) {
  // The delay has to outlast the operation run meanwhile. The tests that use it assert that the
  // held task is not ready, so a machine too slow for one second fails with a clear reason.
  service.consigne(QJsonObject{{QStringLiteral("fichier"), QStringLiteral("compte.php")},
                               {QStringLiteral("action"), action},
                               {QStringLiteral("retard_ms"), 1000}});
}

// An answer read before a profile change must not undo that change when it arrives after it. The
// refresh counts as a sign of being on line, but its outdated state is dropped.
TEST_F(SessionService, ARefreshAnsweredAfterAProfileChangeKeepsTheNewProfile) {
  demarrer();
  seConnecter();
  retenirLaReponse(service, QStringLiteral("etat"));
  // Left running while the change is made; the task is kept so that its end can be waited for
  // later.
  auto rafraichissement = session->rafraichir();
  // The service has read the old profile into its answer before the change is asked.
  ASSERT_TRUE(attendre([&] { return service.nombre(QStringLiteral("etat")) == 1; }));
  resoudre(session->modifierProfil(QStringLiteral("M."), QStringLiteral("Nkosi"), QStringLiteral("Sipho"),
                                   QStringLiteral("2782")));
  ASSERT_FALSE(rafraichissement.isReady()) << "the held answer came before the change's";
  // Taken after the change has made its own announcement, so that the count from here on belongs
  // to the late refresh.
  const int avant = notifications;
  resoudre(std::move(rafraichissement));
  EXPECT_EQ(session->etat()->compte.prenom.toStdString(), "Sipho");
  EXPECT_EQ(etatStocke().value(QStringLiteral("compte")).toObject().value(QStringLiteral("prenom")).toString().toStdString(),
            "Sipho");
  // The dropped state altered nothing, so nothing is announced.
  EXPECT_EQ(notifications, avant);
  EXPECT_TRUE(session->enLigne());

  // The next refresh, asked after the change, is applied.
  resoudre(session->rafraichir());
  // Two requests in all: the late one and this one, whose answer already holds the new profile.
  EXPECT_EQ(service.nombre(QStringLiteral("etat")), 2);
  EXPECT_EQ(session->etat()->compte.prenom.toStdString(), "Sipho");
  // Exactly one more announcement, even though the first name is the same as before: an applied
  // refresh announces itself.
  EXPECT_EQ(notifications, avant + 1);
}

// The same race with the profile change as the late answer: its reply carries an account, which
// must not bring back a state after the sign-out.
TEST_F(SessionService, AProfileChangeAnsweredAfterASignOutStoresNothing) {
  demarrer();
  seConnecter();
  retenirLaReponse(service, QStringLiteral("profil"));
  auto profil = session->modifierProfil(QStringLiteral("M."), QStringLiteral("Nkosi"), QStringLiteral("Sipho"),
                                        QStringLiteral("2782"));
  // Waits until the service has the request, so that it was sent with a valid token before the
  // sign-out ends the session.
  ASSERT_TRUE(attendre([&] { return service.nombre(QStringLiteral("profil")) == 1; }));
  resoudre(session->deconnexion());
  ASSERT_FALSE(profil.isReady()) << "the held answer came before the sign-out";
  // The late change ends without an error; one would be thrown again here and fail the test.
  resoudre(std::move(profil));
  EXPECT_FALSE(session->connecte());
  EXPECT_FALSE(session->etat().has_value());
  EXPECT_FALSE(preferences().contains(QStringLiteral("orvane.etat")));
}

TEST_F(SessionService, StartUpWithAStoredTokenAndStateIsSignedInAndRefreshes) {
  demarrer();
  seConnecter();
  // Destroyed first, so that the next start works from stored data alone.
  session.reset();

  demarrer();
  // Signed in as soon as the start returns, from the stored token and state.
  EXPECT_TRUE(session->connecte());
  EXPECT_EQ(session->etat()->compte.prenom, QStringLiteral("Ana"));
  // The refresh is not part of the awaited start, so its request is waited for separately.
  EXPECT_TRUE(attendre([&] { return service.nombre(QStringLiteral("etat")) == 1; }));
}

TEST_F(SessionService, StartUpWithATokenButNoReadableStateWaitsForTheRefresh) {
  demarrer();
  seConnecter();
  session.reset();
  // Replaces the stored state with text that is not JSON, while the token stays in its store.
  preferences().setValue(QStringLiteral("orvane.etat"), QStringLiteral("{pas du json"));

  demarrer();
  // A token without a state is not signed in yet. The start returns before the refresh is
  // answered, which is what makes this moment visible.
  EXPECT_FALSE(session->connecte());
  // The refresh uses the stored token and brings the state that was missing.
  EXPECT_TRUE(attendre([&] { return session->connecte(); }));
  EXPECT_EQ(session->etat()->compte.email, QStringLiteral("ana@orvane.test"));
}

TEST_F(SessionService, TheFormerTokenKeyMovesIntoTheTokenStore) {
  demarrer();
  seConnecter();
  const QString jeton = *coffre->jeton;
  session.reset();
  // Recreates the older layout: the store is emptied and the token put under its preference key.
  // The stored state stays, so the start below can be signed in at once.
  coffre->jeton.reset();
  preferences().setValue(QStringLiteral("orvane.jeton"), jeton);

  demarrer();
  // The token has to be in the store and gone from the preferences, so that it is kept in one
  // place.
  EXPECT_EQ(coffre->jeton, jeton);
  EXPECT_FALSE(preferences().contains(QStringLiteral("orvane.jeton")));
  EXPECT_TRUE(session->connecte());
}

TEST_F(SessionService, AnUnusableTokenStoreKeepsTheTokenInMemoryOnly) {
  // From here on the store refuses writes and gives no token, while the fixture can still look
  // into its content.
  coffre->utilisable = false;
  preferences().setValue(QStringLiteral("orvane.jeton"), QStringLiteral("ancien"));
  // Started on a closed port, so that no service can judge this made-up token and sign the session
  // out.
  demarrer(ServiceLocal::adresseFermee());
  EXPECT_EQ(session->api()->jeton, QStringLiteral("ancien"));
  // The old key goes even though the store could not take the token; the session then holds it in
  // memory alone.
  EXPECT_FALSE(preferences().contains(QStringLiteral("orvane.jeton")));
  session.reset();

  demarrer();
  seConnecter();
  // A sign-in works without a usable store, and its token is not written there.
  EXPECT_FALSE(coffre->jeton.has_value());
  EXPECT_FALSE(preferences().allKeys().join(u' ').contains(*session->api()->jeton));
}

TEST_F(SessionService, WhileSignedInTheSessionRefreshesPeriodically) {
  // An interval of 100 ms makes the repetition visible within the ten seconds that the wait below
  // allows.
  demarrer(std::nullopt, 100ms);
  seConnecter();
  // Two requests show that the refresh repeats; a single one could come from a timer that fires
  // once.
  EXPECT_TRUE(attendre([&] { return service.nombre(QStringLiteral("etat")) >= 2; }));
}

TEST_F(SessionService, ContactsApplyTheStoredCopyThenTheServicesReply) {
  // A stored copy that differs from the service's answer in both number and address, so each check
  // can tell which of the two was applied.
  preferences().setValue(QStringLiteral("orvane.contacts"),
                         QStringLiteral(R"({"ok":true,"whatsapp":"33 1","emails":["a@orvane.example"]})"));
  // The delay of 300 ms leaves time to observe the stored copy before the reply replaces it.
  service.consigne(QJsonObject{{QStringLiteral("fichier"), QStringLiteral("contacts.php")}, {QStringLiteral("retard_ms"), 300}});
  demarrer();
  ContactsOrvane contacts(*session);
  int annonces = 0;
  QObject::connect(&contacts, &ContactsOrvane::aChange, [&] { ++annonces; });

  resoudre(contacts.charger());
  // The copy is applied by the time the load returns, and "33 1" has lost its blank on the way.
  EXPECT_EQ(contacts.whatsapp(), QStringLiteral("331"));
  EXPECT_EQ(contacts.email(), QStringLiteral("a@orvane.example"));
  // Applying the stored copy is not announced; the signal comes with the service's reply.
  EXPECT_EQ(annonces, 0);

  ASSERT_TRUE(attendre([&] { return annonces == 1; }));
  EXPECT_EQ(contacts.whatsapp(), QStringLiteral("243970000000"));
  EXPECT_EQ(contacts.whatsappLisible(), QStringLiteral("+243 970 000 000"));
  EXPECT_EQ(contacts.email(), QStringLiteral("support@orvane.example"));
  const QJsonObject stocke =
      QJsonDocument::fromJson(preferences().value(QStringLiteral("orvane.contacts")).toString().toUtf8()).object();
  EXPECT_EQ(stocke.value(QStringLiteral("ok")), QJsonValue(true));
  // The reply is stored as received, blanks included, and is cleaned when applied: the number read
  // above is 243970000000.
  EXPECT_EQ(stocke.value(QStringLiteral("whatsapp")).toString(), QStringLiteral("+243 970 000 000"));
}

TEST_F(SessionService, ContactsIgnoreAFailedRefresh) {
  const QString copie = QStringLiteral(R"({"ok":true,"whatsapp":"331"})");
  preferences().setValue(QStringLiteral("orvane.contacts"), copie);
  // Two replies used in turn: a refusal, then an accepted one whose "emails" is text instead of a
  // list.
  service.consigne(QJsonArray{
      QJsonObject{{QStringLiteral("fichier"), QStringLiteral("contacts.php")},
                  {QStringLiteral("corps_json"), QJsonObject{{QStringLiteral("ok"), false}}}},
      QJsonObject{{QStringLiteral("fichier"), QStringLiteral("contacts.php")},
                  {QStringLiteral("corps_json"), QJsonObject{{QStringLiteral("ok"), true},
                                                             {QStringLiteral("whatsapp"), QStringLiteral("44")},
                                                             {QStringLiteral("emails"), QStringLiteral("x@y.fr")}}}}});
  demarrer();
  ContactsOrvane contacts(*session);
  int annonces = 0;
  QObject::connect(&contacts, &ContactsOrvane::aChange, [&] { ++annonces; });
  resoudre(contacts.rafraichir());  // refused
  resoudre(contacts.rafraichir());  // "emails" not a list: the number is taken, nothing is stored
  // The number is applied before the list is found unreadable, so it changes to 44 although the
  // reply as a whole is not kept.
  EXPECT_EQ(contacts.whatsapp(), QStringLiteral("44"));
  EXPECT_EQ(annonces, 0);
  // The stored copy is still the text written at the start, so an unreadable reply cannot replace
  // a good one.
  EXPECT_EQ(preferences().value(QStringLiteral("orvane.contacts")).toString(), copie);

  session.reset();
  demarrer(ServiceLocal::adresseFermee());
  ContactsOrvane horsLigne(*session);
  QObject::connect(&horsLigne, &ContactsOrvane::aChange, [&] { ++annonces; });
  resoudre(horsLigne.charger());
  resoudre(horsLigne.rafraichir());
  // A new start reads 331 from the kept copy, not the 44 held in memory before, and the failed
  // refresh leaves it in place.
  EXPECT_EQ(horsLigne.whatsapp(), QStringLiteral("331"));
  EXPECT_EQ(annonces, 0);
}

}  // namespace
