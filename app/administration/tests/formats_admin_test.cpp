/*
 * Runs tables of JSON values, totals and file names through the console's formatting functions and
 * compares the text, flag or number that comes out. The rows pair an input with its expected
 * result, and the failure message carries the input, so a broken row names itself. No service,
 * window or session is needed. A new edge case is one more row.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>

#include <app/administration/formats_admin.h>

namespace {

using namespace administration;

// A JSON value from its text ("null", "12", "\"hier\""); an empty text gives an absent value.
QJsonValue json(const char* texte) {
  if (*texte == '\0') return QJsonValue(QJsonValue::Undefined);
  // QJsonDocument parses an array or an object at the top level, so the bare value is wrapped and
  // taken out again: 12 becomes [12], then element 0.
  return QJsonDocument::fromJson(QByteArray("[") + texte + "]").array().at(0);
}

// Text that does not parse as a date comes back as it is, while empty, null and absent values give
// a dash. With an offset the time moves: 23:30 at +02:00 is 21:30 in UTC.
TEST(FormatsAdmin, DatesDuService) {
  const struct {
    const char* valeur;
    const char* attendu;
  } cas[] = {
      {R"("2025-03-07")", "07/03/2025"},
      {R"("2025-03-07 09:05:00")", "07/03/2025 09:05"},
      {R"("2025-03-07T09:05:00")", "07/03/2025 09:05"},
      {R"("2025-03-07 09:05")", "07/03/2025 09:05"},
      {R"("2025-03-07T23:30:00+02:00")", "07/03/2025 21:30"},  // a zone: shown in UTC
      {R"("2025-03-07T23:30:00Z")", "07/03/2025 23:30"},
      {R"("2025-03-07 09:05:00.250")", "07/03/2025 09:05"},
      {R"("hier")", "hier"},                    // short text unchanged
      {R"("2025-13-40")", "2025-13-40"},        // ten characters that are no date
      {R"("le 7 mars 2025")", "le 7 mars 2025"},
      {R"(20250307)", "20250307"},              // a number: its text form, too short for a date
      {R"("")", "-"},
      {"null", "-"},
      {"", "-"},
  };
  for (const auto& c : cas) EXPECT_EQ(_date(json(c.valeur)), QString::fromUtf8(c.attendu)) << c.valeur;
}

// Fifty accounts fill a page, so 50 gives one page and 51 gives two. Zero and negative totals
// still give one page, and ten million, which would need 200000, stops at 9999. The plural starts
// at 2.
TEST(FormatsAdmin, PagesEtNombreDeComptes) {
  const struct {
    qint64 total;
    int pages;
    const char* libelle;
  } cas[] = {
      {0, 1, "0 compte"},  {1, 1, "1 compte"},    {2, 1, "2 comptes"},       {50, 1, "50 comptes"},
      {51, 2, "51 comptes"}, {100, 2, "100 comptes"}, {101, 3, "101 comptes"}, {-4, 1, "-4 compte"},
      {10'000'000, 9999, "10000000 comptes"},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(nombrePages(c.total), c.pages) << c.total;
    EXPECT_EQ(libelleComptes(c.total), QString::fromUtf8(c.libelle)) << c.total;
  }
}

// A flag is true for true, 1 and "1"; the text "true" and the number 2 are not. The integer
// reading is separate: it accepts text with spaces around it and 51.0, and gives nothing for
// booleans.
TEST(FormatsAdmin, DrapeauxEtEntiersDuService) {
  const struct {
    const char* valeur;
    bool vrai;
    std::optional<qint64> entier;
  } cas[] = {
      {"true", true, std::nullopt}, {"1", true, 1},       {R"("1")", true, 1},     {"false", false, std::nullopt},
      {"0", false, 0},              {R"("0")", false, 0}, {R"("true")", false, std::nullopt},
      {"2", false, 2},              {R"(" 51 ")", false, 51}, {"51.0", false, 51}, {"null", false, std::nullopt},
      {"", false, std::nullopt},    {R"("abc")", false, std::nullopt},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(vraiService(json(c.valeur)), c.vrai) << c.valeur;
    EXPECT_EQ(entierService(json(c.valeur)), c.entier) << c.valeur;
  }
}

// Three numbers joined by dots are required, so 2.4 alone gives nothing.
TEST(FormatsAdmin, VersionTireeDuNomDuFichier) {
  const struct {
    const char* nom;
    std::optional<QString> version;
  } cas[] = {
      {"setup-2.4.10.exe", QStringLiteral("2.4.10")},
      {"Orvane-Setup-1.2.0+42.exe", QStringLiteral("1.2.0")},
      {"orvane_10.0.3_build7.2.1.apk", QStringLiteral("10.0.3")},  // the first match
      {"setup-2.4.exe", std::nullopt},
      {"installer.msi", std::nullopt},
  };
  for (const auto& c : cas) EXPECT_EQ(versionDuNom(QString::fromUtf8(c.nom)), c.version) << c.nom;
}

TEST(FormatsAdmin, MebioctetsAUneDecimale) {
  EXPECT_EQ(mebioctets(0), QStringLiteral("0.0"));
  EXPECT_EQ(mebioctets(4 * 1048576), QStringLiteral("4.0"));
  // 52429 bytes is just over 0.05 MiB (52428.8), the smallest whole count that rounds up to the
  // next tenth.
  EXPECT_EQ(mebioctets(10 * 1048576 + 52429), QStringLiteral("10.1"));
  EXPECT_EQ(compteOuZero(QJsonValue()), QStringLiteral("0"));
  EXPECT_EQ(compteOuZero(QJsonValue(QJsonValue::Undefined)), QStringLiteral("0"));
  EXPECT_EQ(compteOuZero(QJsonValue(12)), QStringLiteral("12"));
}

}  // namespace
