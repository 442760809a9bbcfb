/*
 * Checks that nombreVirgule and nombrePoint print the same digits, with a fixed count of decimals,
 * while the default locale is French. A case holds only the comma form; the point form is derived
 * from it by swapping the separator.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include <app/apparence/format_nombres.h>

namespace {

struct Cas {
  const char* name;
  double valeur;
  int decimales;
  const char* virgule;
};

void PrintTo(const Cas& c, std::ostream* out) { *out << c.name; }

class Nombres : public testing::TestWithParam<Cas> {
 protected:
  // A locale that groups thousands and writes a comma would show itself at once.
  void SetUp() override { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }
  // The default locale is process-wide: without this reset, later tests in the same binary would
  // run with French formatting.
  void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_P(Nombres, UseACommaAndNoGrouping) {
  const Cas& cas = GetParam();
  EXPECT_EQ(nombreVirgule(cas.valeur, cas.decimales), QString::fromUtf8(cas.virgule));
  EXPECT_EQ(nombrePoint(cas.valeur, cas.decimales), QString::fromUtf8(cas.virgule).replace(u',', u'.'));
}

// Halves round away from zero: 0.25 gives 0,3 and -5.25 gives -5,3. A negative that rounds to zero
// loses its sign (-0.04 gives 0,0), while -0.06 rounds to -0,1 and keeps it.
INSTANTIATE_TEST_SUITE_P(Valeurs, Nombres,
                         testing::Values(Cas{"one_decimal", 18.4, 1, "18,4"}, Cas{"two_decimals", 1.25, 2, "1,25"},
                                         Cas{"padded", 1.5, 2, "1,50"}, Cas{"no_decimals", 12.6, 0, "13"},
                                         Cas{"thousands", 1234567.891, 2, "1234567,89"},
                                         Cas{"half_up", 0.25, 1, "0,3"}, Cas{"negative", -5.25, 1, "-5,3"},
                                         Cas{"negative_zero", -0.04, 1, "0,0"}, Cas{"zero_integer", -0.4, 0, "0"},
                                         Cas{"small_negative_kept", -0.06, 1, "-0,1"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
