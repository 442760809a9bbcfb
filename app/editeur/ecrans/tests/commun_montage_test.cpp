/*
 * Pins the French text of durations and speeds, with a decimal comma and a set number of decimals.
 */
#include <gtest/gtest.h>

#include <app/editeur/ecrans/commun_montage.h>

namespace {

TEST(FormatsMontage, SecondesUneDecimaleVirgule) {
  // Rounding is to the nearest tenth: 0.05 gives 0,1 and 12.96 carries over to 13,0.
  const struct {
    double valeur;
    const char* attendu;
  } cas[] = {{2.34, "2,3 s"}, {3, "3,0 s"}, {0, "0,0 s"}, {0.05, "0,1 s"}, {12.96, "13,0 s"}};
  for (const auto& c : cas) EXPECT_EQ(formatSecondes(c.valeur), QString::fromUtf8(c.attendu)) << c.valeur;
}

// The 10 shows that only zeros after the comma are dropped.
TEST(FormatsMontage, VitesseSansZerosInutiles) {
  const struct {
    double valeur;
    const char* attendu;
  } cas[] = {{1, "1×"},     {1.25, "1,25×"}, {0.5, "0,5×"}, {1.5, "1,5×"},
             {2, "2×"},     {0.25, "0,25×"}, {10, "10×"},  {4, "4×"}};
  for (const auto& c : cas) EXPECT_EQ(formatVitesse(c.valeur), QString::fromUtf8(c.attendu)) << c.valeur;
}

}  // namespace
