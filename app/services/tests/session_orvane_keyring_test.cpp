/*
 * Runs the session against a real keyring to see that the token gets there, survives a restart and
 * leaves at sign-out. A restart is played by destroying the session and building another on the
 * same preferences file and keyring entry. Set-up probes the keyring first, and tear-down erases
 * the entry whatever the test left.
 */
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>

#include <app/services/coffre_jeton.h>
#include <app/services/session_orvane.h>
#include "service_local.h"

namespace {

using namespace std::chrono_literals;

// The real keyring, under an entry of this test's own.
class SessionTrousseau : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service.demarre()) << "tools/orvane-service did not start";
    // Writes, reads and erases a probe value, so an unusable keyring fails here with its reason,
    // and the test body starts with no entry.
    CoffreTrousseau sonde(entree);
    ASSERT_TRUE(resoudre(sonde.ecrire(QStringLiteral("sonde"))))
        << "no usable Secret Service keyring on the session bus (scripts/test starts one)";
    ASSERT_EQ(resoudre(sonde.lire()).jeton, QStringLiteral("sonde"));
    ASSERT_TRUE(resoudre(sonde.effacer()));
  }

  // GoogleTest calls this even after a failed assertion in SetUp or the body, so the entry does
  // not stay in the keyring.
  void TearDown() override { resoudre(CoffreTrousseau(entree).effacer()); }

  std::unique_ptr<SessionOrvane> demarrer(const QUrl& adresse) {
    SessionOrvane::Dependances dependances;
    const QString chemin = dossier.filePath(QStringLiteral("prefs.ini"));
    dependances.preferences = [chemin] { return std::make_unique<QSettings>(chemin, QSettings::IniFormat); };
    dependances.coffre = std::make_unique<CoffreTrousseau>(entree);
    dependances.adresse = adresse;
    dependances.delais = kDelaisRepondus;
    auto session = std::make_unique<SessionOrvane>(std::move(dependances));
    resoudre(session->demarrer());
    return session;
  }

  QSettings preferences() { return QSettings(dossier.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat); }
  std::optional<QString> dansLeTrousseau() { return resoudre(CoffreTrousseau(entree).lire()).jeton; }

  // The random number keeps runs that share a keyring from touching each other's entry.
  const QString entree = QStringLiteral("Orvane-test-%1").arg(QRandomGenerator::system()->generate());
  QTemporaryDir dossier;
  ServiceLocal service;
};

TEST_F(SessionTrousseau, TheFormerPreferenceKeyMovesIntoTheKeyringAndSurvivesARestart) {
  // The temporary QSettings is destroyed at the end of the statement, which writes the file before
  // the session opens its own.
  preferences().setValue(QStringLiteral("orvane.jeton"), QStringLiteral("jeton-ancien"));
  preferences().setValue(QStringLiteral("orvane.etat"), QStringLiteral(R"({"compte":{"prenom":"Ana"}})"));

  // Off line, so that the start-up refresh keeps the session as it is.
  auto session = demarrer(ServiceLocal::adresseFermee());
  EXPECT_EQ(session->api()->jeton, QStringLiteral("jeton-ancien"));
  EXPECT_TRUE(session->connecte());
  EXPECT_FALSE(preferences().contains(QStringLiteral("orvane.jeton")));
  EXPECT_EQ(dansLeTrousseau(), QStringLiteral("jeton-ancien"));
  // Waits for the start-up refresh to fail, so that it is over before the session is destroyed.
  ASSERT_TRUE(attendre([&] { return !session->enLigne(); }));
  session.reset();

  // The old preference key is gone by now, so this start can find the token in the keyring alone.
  session = demarrer(ServiceLocal::adresseFermee());
  EXPECT_EQ(session->api()->jeton, QStringLiteral("jeton-ancien"));
  EXPECT_EQ(session->etat()->compte.prenom, QStringLiteral("Ana"));
  EXPECT_FALSE(preferences().contains(QStringLiteral("orvane.jeton")));
  ASSERT_TRUE(attendre([&] { return !session->enLigne(); }));
}

TEST_F(SessionTrousseau, ASignInSurvivesARestartAndASignOutRemovesTheEntry) {
  service.creerCompte({{QStringLiteral("email"), QStringLiteral("ana@orvane.test")},
                       {QStringLiteral("mot_de_passe"), QStringLiteral("motdepasse1")}});
  auto session = demarrer(service.adresse());
  resoudre(session->connexion(QStringLiteral("ana@orvane.test"), QStringLiteral("motdepasse1")));
  const std::optional<QString> jeton = session->api()->jeton;
  ASSERT_TRUE(jeton.has_value());
  EXPECT_EQ(dansLeTrousseau(), jeton);
  EXPECT_FALSE(preferences().allKeys().contains(QStringLiteral("orvane.jeton")));
  session.reset();

  session = demarrer(service.adresse());
  EXPECT_TRUE(session->connecte());
  EXPECT_EQ(session->api()->jeton, jeton);
  // The first session started without a token and asked for no state; the one request counted
  // comes from this restart.
  ASSERT_TRUE(attendre([&] { return service.nombre(QStringLiteral("etat")) == 1; }));

  resoudre(session->deconnexion());
  EXPECT_FALSE(dansLeTrousseau().has_value());
  session.reset();
  // A third start on the same file and entry shows that nothing left behind signs the user back
  // in.
  session = demarrer(service.adresse());
  EXPECT_FALSE(session->connecte());
}

}  // namespace
