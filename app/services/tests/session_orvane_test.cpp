/*
 * Checks the derivation of an account's initials and display name, the reading of accounts and
 * state from JSON, and the building of a machine identifier. Name cases come from a table run
 * through one parameterised test. Machine cases share a fixture whose temporary folder holds both
 * the candidate identifier files and the preferences, so each starts with no stored fallback.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <app/services/compte_orvane.h>
#include <app/services/machine_orvane.h>

namespace {

struct CasNom {
  // Ends up in the generated test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  const char* prenom;
  const char* nom;
  const char* email;
  const char* initiales;
  const char* nomAffiche;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name when it reports a
// parameter.
void PrintTo(const CasNom& c, std::ostream* out) { *out << c.name; }

class NomsDuCompte : public ::testing::TestWithParam<CasNom> {};

TEST_P(NomsDuCompte, GiveInitialsAndDisplayName) {
  CompteOrvane compte;
  compte.prenom = QString::fromUtf8(GetParam().prenom);
  compte.nom = QString::fromUtf8(GetParam().nom);
  compte.email = QString::fromUtf8(GetParam().email);
  EXPECT_EQ(compte.initiales(), QString::fromUtf8(GetParam().initiales));
  EXPECT_EQ(compte.nomAffiche(), QString::fromUtf8(GetParam().nomAffiche));
}

// Initials skip blanks but the display name keeps them: " Ana " and "Diaz" give "AD", yet the
// joining space after the kept one yields " Ana  Diaz". A blank name is dropped with its
// separator; when both are blank the email supplies both results, and without one the initials are
// "?". The last case needs two UTF-16 units for one letter, so taking a single QChar would cut it
// in half.
INSTANTIATE_TEST_SUITE_P(
    Profiles, NomsDuCompte,
    ::testing::Values(CasNom{"both_names", "ana", "diaz", "ana@orvane.test", "AD", "ana diaz"},
                      CasNom{"accented_after_blanks", "  élise", "", "e@orvane.test", "É", "  élise"},
                      CasNom{"last_name_only", "", "Nkosi", "n@orvane.test", "N", "Nkosi"},
                      CasNom{"blank_last_name", "A", " ", "a@orvane.test", "A", "A"},
                      CasNom{"names_kept_untrimmed", " Ana ", "Diaz", "a@orvane.test", "AD", " Ana  Diaz"},
                      CasNom{"blank_names_use_email", " ", "\t", "bob@orvane.test", "B", "bob@orvane.test"},
                      CasNom{"nothing_at_all", "", " ", "", "?", ""},
                      CasNom{"letter_beyond_bmp", "\xf0\x9d\x90\x80x", "", "", "\xf0\x9d\x90\x80",
                             "\xf0\x9d\x90\x80x"}),
    [](const auto& info) { return std::string(info.param.name); });

// Invalid JSON yields an empty object here, so a mistyped literal would read as an account without
// fields.
CompteOrvane lu(const char* json) { return CompteOrvane::depuis(QJsonDocument::fromJson(json).object()); }

TEST(CompteOrvane, ReadsTextFormsAndTheAdministratorFlag) {
  // Only the number 1 and true grant the flag; the string "1" and other numbers do not.
  EXPECT_TRUE(lu(R"({"admin": 1})").admin);
  EXPECT_TRUE(lu(R"({"admin": true})").admin);
  EXPECT_FALSE(lu(R"({"admin": "1"})").admin);
  EXPECT_FALSE(lu(R"({"admin": 2})").admin);
  EXPECT_FALSE(lu(R"({})").admin);

  // The telephone is a JSON number too large for 32 bits and must come out as plain digits, with
  // no exponent. A null field and an absent one both read as empty.
  const CompteOrvane compte = lu(R"({"civilite": "Mme", "prenom": null, "telephone": 243812345678, "email": "z@o.fr"})");
  EXPECT_EQ(compte.civilite, QStringLiteral("Mme"));
  EXPECT_EQ(compte.prenom, QString());
  EXPECT_EQ(compte.nom, QString());
  EXPECT_EQ(compte.telephone, QStringLiteral("243812345678"));
  EXPECT_EQ(compte.email, QStringLiteral("z@o.fr"));
}

TEST(EtatOrvane, AnAbsentProfileIsEmptyAndAProfileThatIsNotAnObjectIsRefused) {
  EXPECT_TRUE(EtatOrvane::depuis(QJsonObject()).has_value());
  EXPECT_TRUE(EtatOrvane::depuis(QJsonDocument::fromJson(R"({"compte": null})").object()).has_value());
  EXPECT_FALSE(EtatOrvane::depuis(QJsonDocument::fromJson(R"({"compte": "x"})").object()).has_value());
  const auto etat = EtatOrvane::depuis(QJsonDocument::fromJson(R"({"compte": {"prenom": "Zoé"}})").object());
  // Stops the test before an empty optional is dereferenced.
  ASSERT_TRUE(etat.has_value());
  EXPECT_EQ(etat->compte.prenom, QStringLiteral("Zoé"));
}

class Machine : public ::testing::Test {
 protected:
  // The QFile closes on return, so the content is flushed before the path is read.
  QString ecrire(const QString& nom, const QByteArray& contenu) {
    const QString chemin = dossier.filePath(nom);
    QFile fichier(chemin);
    EXPECT_TRUE(fichier.open(QIODevice::WriteOnly));
    fichier.write(contenu);
    return chemin;
  }

  // Must stay declared before the preferences, which take their path from it and are destroyed
  // first.
  QTemporaryDir dossier;
  QSettings preferences{dossier.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat};
};

TEST_F(Machine, TheIdentifierIsTheDigestOfThePrefixAndTheRawIdentifier) {
  const QString brut = QStringLiteral("4c4c4544004d3510805ab7c04f4e3732");
  // SHA-256 gives 64 hex digits, of which the first 40 are kept.
  const QByteArray attendu =
      QCryptographicHash::hash("orvane:" + brut.toLatin1(), QCryptographicHash::Sha256).toHex().left(40);
  EXPECT_EQ(MachineOrvane::deriver(brut), QString::fromLatin1(attendu));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{40}$")).match(MachineOrvane::deriver(brut)).hasMatch());
}

TEST_F(Machine, UpperCaseDigitsGiveTheSameIdentifier) {
  const QString bas = ecrire(QStringLiteral("bas"), "4c4c4544004d3510805ab7c04f4e3732\n");
  const QString haut = ecrire(QStringLiteral("haut"), "4C4C4544004D3510805AB7C04F4E3732\n");
  EXPECT_EQ(MachineOrvane::construire({haut}, preferences).identifiant,
            MachineOrvane::construire({bas}, preferences).identifiant);
  // An identifier read from a file leaves no fallback behind.
  EXPECT_FALSE(preferences.contains(QStringLiteral("orvane.machine_secours")));
}

TEST_F(Machine, FilesWithoutAnIdentifierAreSkipped) {
  const QString vide = ecrire(QStringLiteral("vide"), "uninitialized\n");
  const QString bon = ecrire(QStringLiteral("bon"), "00112233445566778899aabbccddeeff\n");
  EXPECT_EQ(MachineOrvane::identifiantBrut({dossier.filePath(QStringLiteral("absent")), vide, bon}),
            QStringLiteral("00112233445566778899aabbccddeeff"));
  EXPECT_FALSE(MachineOrvane::identifiantBrut({vide}).has_value());
}

TEST_F(Machine, WithoutASystemIdentifierTheStoredFallbackKeepsItStable) {
  const MachineOrvane premiere = MachineOrvane::construire({dossier.filePath(QStringLiteral("absent"))}, preferences);
  // The fallback is stored raw and goes through the same derivation as a system identifier.
  const QString secours = preferences.value(QStringLiteral("orvane.machine_secours")).toString();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(secours).hasMatch()) << secours.toStdString();
  EXPECT_EQ(premiere.identifiant, MachineOrvane::deriver(secours));

  // A second QSettings on the same file stands in for a later run; the empty path list forces the
  // fallback again.
  QSettings relues(dossier.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
  EXPECT_EQ(MachineOrvane::construire({}, relues).identifiant, premiere.identifiant);
  EXPECT_EQ(premiere.plateforme, QStringLiteral("linux"));
  EXPECT_FALSE(premiere.nomPoste.isEmpty());
}

}  // namespace
