/*
 * Checks the rules behind the account forms without building a widget: the address rule, the
 * country table, the search in it, the making of the international number and the naming of the
 * channels. Most groups are a table of named cases run through one parameterised test, so a new
 * case is one more row. The table of countries is itself tested, and the search and number tests
 * rely on its codes and order.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>

#include <app/comptes/auth_confirmation.h>
#include <app/comptes/auth_field.h>
#include <app/comptes/pays.h>

namespace {

struct CasEmail {
  const char* name;
  const char* texte;
  const char* message;  // "" when the address passes
};

void PrintTo(const CasEmail& c, std::ostream* out) { *out << c.name; }

class RegleEmail : public testing::TestWithParam<CasEmail> {};

TEST_P(RegleEmail, GivesTheMessageOfTheRule) {
  // No value means that the address passes, and value_or turns that into the empty message used in
  // the cases.
  const std::optional<QString> message = validateEmail(QString::fromUtf8(GetParam().texte));
  EXPECT_EQ(message.value_or(QString()), QString::fromUtf8(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    Adresses, RegleEmail,
    testing::Values(CasEmail{"plain", "ana@orvane.fr", ""},
                    CasEmail{"blanks_around_are_trimmed", "  ana@orvane.fr \t", ""},
                    CasEmail{"several_dots_with_a_long_last_part", "ana@mail.orvane.co", ""},
                    CasEmail{"a_long_part_before_the_last_dot", "ana@orvane.fr.c", ""},
                    CasEmail{"one_letter_after_the_only_dot", "ana@orvane.f", "Cette adresse ne semble pas valide."},
                    CasEmail{"blank_inside", "ana diaz@orvane.fr", "Cette adresse ne semble pas valide."},
                    CasEmail{"two_at_signs", "ana@@orvane.fr", "Cette adresse ne semble pas valide."},
                    CasEmail{"at_sign_in_the_domain", "ana@orv@ane.fr", "Cette adresse ne semble pas valide."},
                    CasEmail{"no_dot_after_the_at_sign", "ana.diaz@orvane", "Cette adresse ne semble pas valide."},
                    CasEmail{"nothing_before_the_at_sign", "@orvane.fr", "Cette adresse ne semble pas valide."},
                    CasEmail{"no_break_space_inside", "ana\u00a0diaz@orvane.fr", "Cette adresse ne semble pas valide."},
                    CasEmail{"empty", "", "Entrez votre adresse e-mail."},
                    CasEmail{"only_blanks", "   ", "Entrez votre adresse e-mail."}),
    [](const auto& info) { return std::string(info.param.name); });

// Reduces rows to their codes, so that a failed comparison prints short lists whose order still
// counts.
QStringList codes(const QList<Country>& pays) {
  QStringList liste;
  for (const Country& p : pays) liste.append(p.iso2);
  return liste;
}

TEST(TableDesPays, HoldsEveryRowOnceInPickerOrder) {
  ASSERT_EQ(kCountries.size(), 220);
  QSet<QString> vus;
  for (const Country& pays : kCountries) {
    EXPECT_EQ(pays.iso2.size(), 2) << pays.nom.toStdString();
    EXPECT_EQ(pays.iso2, pays.iso2.toUpper());
    EXPECT_FALSE(pays.indicatif.isEmpty());
    // An explicit range and not QChar::isDigit(), which would also accept the digits of other
    // scripts.
    for (const QChar c : pays.indicatif) EXPECT_TRUE(c >= u'0' && c <= u'9') << pays.iso2.toStdString();
    EXPECT_FALSE(vus.contains(pays.iso2)) << pays.iso2.toStdString();
    vus.insert(pays.iso2);
  }
  EXPECT_EQ(kCountries.front().iso2, QStringLiteral("AF"));
  EXPECT_EQ(kCountries.back().iso2, QStringLiteral("ZW"));
  // "La Réunion" stands under R, between the Czech Republic and Romania.
  const QStringList ordre = codes(kCountries);
  EXPECT_EQ(ordre.indexOf(QStringLiteral("RE")), ordre.indexOf(QStringLiteral("CZ")) + 1);
  EXPECT_EQ(ordre.indexOf(QStringLiteral("RO")), ordre.indexOf(QStringLiteral("RE")) + 1);
  EXPECT_EQ(kDefaultCountry.iso2, QStringLiteral("CD"));
  EXPECT_EQ(kDefaultCountry.nom, QStringLiteral("Congo (RDC)"));
  EXPECT_EQ(kDefaultCountry.indicatif, QStringLiteral("243"));
}

TEST(TableDesPays, SharedAndRegionalDialCodes) {
  // Several rows share a dial code, such as US and CA with 1, so a dial code does not identify a
  // row; the lookup goes by the two letters.
  const std::pair<const char*, const char*> attendus[] = {
      {"US", "1"},    {"CA", "1"},    {"AI", "1264"}, {"AS", "1684"}, {"DO", "1809"}, {"PR", "1787"},
      {"KZ", "7"},    {"RU", "7"},    {"MA", "212"},  {"EH", "212"},  {"YT", "262"},  {"RE", "262"},
      {"GP", "590"},  {"BL", "590"},  {"MF", "590"},  {"CW", "599"},  {"XK", "383"},  {"VA", "379"},
      {"PS", "970"},  {"HK", "852"},  {"MO", "853"},  {"TW", "886"},  {"CG", "242"},  {"FR", "33"},
  };
  for (const auto& [iso2, indicatif] : attendus) {
    const auto trouve = std::find_if(kCountries.begin(), kCountries.end(),
                                     [&](const Country& p) { return p.iso2 == QLatin1String(iso2); });
    ASSERT_NE(trouve, kCountries.end()) << iso2;
    EXPECT_EQ(trouve->indicatif, QLatin1String(indicatif)) << iso2;
  }
}

TEST(TableDesPays, FlagAndTextForm) {
  // The regional indicators follow the alphabet from U+1F1E6 for A, so C is two further, U+1F1E8,
  // and D is U+1F1E9.
  EXPECT_EQ(kDefaultCountry.flag(), QStringLiteral("\U0001F1E8\U0001F1E9"));
  EXPECT_EQ(kDefaultCountry.texte(), QStringLiteral("\U0001F1E8\U0001F1E9 Congo (RDC) +243"));
}

struct CasRecherche {
  const char* name;
  const char* requete;
  std::vector<const char*> attendus;  // empty: see `tous`
  // Tells a query that gives the whole table from one that finds nothing, since both leave the
  // list of expected codes empty.
  bool tous = false;
};

void PrintTo(const CasRecherche& c, std::ostream* out) { *out << c.name; }

class Recherche : public testing::TestWithParam<CasRecherche> {};

TEST_P(Recherche, FindsTheRowsInTableOrder) {
  const QList<Country> trouves = searchCountries(QString::fromUtf8(GetParam().requete));
  if (GetParam().tous) {
    EXPECT_EQ(codes(trouves), codes(kCountries));
    return;
  }
  QStringList attendus;
  for (const char* code : GetParam().attendus) attendus.append(QString::fromLatin1(code));
  EXPECT_EQ(codes(trouves), attendus);
}

// Rows come in table order and not by how well they match: "FR" gives ZA before FR, because a name
// that contains the letters counts as much as an equal code. "+24" takes every dial code that
// begins with 24, whatever its length.
INSTANTIATE_TEST_SUITE_P(
    Requetes, Recherche,
    testing::Values(
        CasRecherche{"empty_gives_every_row", "", {}, true},
        CasRecherche{"blanks_give_every_row", "   ", {}, true},
        CasRecherche{"a_plus_alone_gives_every_row", "+", {}, true},
        CasRecherche{"dial_code_prefix", "+24", {"AO", "CG", "CD", "GA", "GQ", "GW", "SC", "SD"}},
        CasRecherche{"dial_code_without_plus", " 33 ", {"FR"}},
        CasRecherche{"iso_code_equals", "cd", {"CD"}},
        CasRecherche{"upper_case_code_and_names", "FR", {"ZA", "FR", "GF", "PF", "CF"}},
        CasRecherche{"name_part_finds_both_congos", "congo", {"CG", "CD"}},
        CasRecherche{"name_part_any_case", "GUINÉE", {"GN", "GQ", "GW", "PG"}},
        CasRecherche{"accents_count", "côte", {"CI"}},
        CasRecherche{"no_accent_no_match", "cote", {}},
        CasRecherche{"nothing", "zzz", {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct CasNumero {
  const char* name;
  const char* iso2;
  const char* numero;
  const char* attendu;
};

void PrintTo(const CasNumero& c, std::ostream* out) { *out << c.name; }

class Numero : public testing::TestWithParam<CasNumero> {};

TEST_P(Numero, GivesTheInternationalDigits) {
  // Searched in the real table, so the dial code used is the one the picker would give.
  const auto pays = std::find_if(kCountries.begin(), kCountries.end(),
                                 [](const Country& p) { return p.iso2 == QLatin1String(GetParam().iso2); });
  ASSERT_NE(pays, kCountries.end());
  EXPECT_EQ(composePhone(*pays, QString::fromUtf8(GetParam().numero)), QString::fromLatin1(GetParam().attendu));
}

// Six digits after the dial code make a number international: 243812345 is kept, but 24381234 has
// only five and gets a second 243. Leading zeros go before that test, so 0033612345678 becomes
// 33612345678 and is not prefixed again. When no digit from 0 to 9 is left, the dial code stands
// alone.
INSTANTIATE_TEST_SUITE_P(
    Numeros, Numero,
    testing::Values(CasNumero{"national_with_zero_and_blanks", "CD", "0812 345 678", "243812345678"},
                    CasNumero{"already_international", "CD", "243812345678", "243812345678"},
                    CasNumero{"dial_code_then_six_digits_is_international", "CD", "243812345", "243812345"},
                    CasNumero{"dial_code_then_five_digits_is_national", "CD", "24381234", "24324381234"},
                    CasNumero{"france_ten_digits", "FR", "0612345678", "33612345678"},
                    CasNumero{"double_zero_and_dial_code", "FR", "0033 6 12 34 56 78", "33612345678"},
                    CasNumero{"plus_and_punctuation_dropped", "FR", "+33 (6) 12-34-56-78", "33612345678"},
                    CasNumero{"empty_gives_the_dial_code", "US", "", "1"},
                    CasNumero{"other_scripts_digits_are_not_digits", "FR", "٠٦١٢", "33"}),
    [](const auto& info) { return std::string(info.param.name); });

struct CasCanaux {
  const char* name;
  QStringList canaux;
  const char* libelle;
};

void PrintTo(const CasCanaux& c, std::ostream* out) { *out << c.name; }

class Canaux : public testing::TestWithParam<CasCanaux> {};

TEST_P(Canaux, NameTheChannels) {
  // Called on the class itself, so no form or session is needed.
  EXPECT_EQ(ConfirmationForm::_libelleCanaux(GetParam().canaux), QString::fromUtf8(GetParam().libelle));
}

// The wording does not follow the order of the list: WhatsApp is named first even when the e-mail
// channel comes first. With no known channel, the label falls back to naming both.
INSTANTIATE_TEST_SUITE_P(
    Listes, Canaux,
    testing::Values(CasCanaux{"whatsapp", {QStringLiteral("whatsapp")}, "sur WhatsApp"},
                    CasCanaux{"email", {QStringLiteral("email")}, "par e-mail"},
                    CasCanaux{"both", {QStringLiteral("email"), QStringLiteral("whatsapp")}, "sur WhatsApp et par e-mail"},
                    CasCanaux{"neither", {}, "sur WhatsApp et par e-mail"},
                    CasCanaux{"unknown_only", {QStringLiteral("sms")}, "sur WhatsApp et par e-mail"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
