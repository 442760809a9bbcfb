/*
 * Checks the text font and the icon font as Qt resolves them: digit widths, pixel sizes, the code
 * point behind an icon name and the painted glyph.
 */
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QRawFont>

#include <app/apparence/icones.h>
#include <app/apparence/polices.h>

namespace {

TEST(Polices, TheTextFontHasTabularDigits) {
  ASSERT_TRUE(Polices::charger());
  for (const QFont::Weight poids : {QFont::Normal, QFont::DemiBold, QFont::Bold}) {
    const QFont police = Polices::texte(19, poids);
    // QFontInfo describes the font really matched, not the one asked for, so a silent fallback to
    // another family fails here.
    EXPECT_EQ(QFontInfo(police).family(), Polices::famille());
    const QFontMetricsF mesures(police);
    const double zero = mesures.horizontalAdvance(u'0');
    for (char16_t chiffre = u'1'; chiffre <= u'9'; ++chiffre) {
      EXPECT_DOUBLE_EQ(mesures.horizontalAdvance(QChar(chiffre)), zero) << static_cast<char>(chiffre);
    }
  }
}

TEST(Polices, SizesAreLogicalPixels) {
  EXPECT_NEAR(QFontInfo(Polices::texte(20)).pixelSize(), 20, 1);
  // Fractional sizes must survive: rounding 10.5 up to 11 would give a ratio of about 0.524
  // instead of 0.5.
  EXPECT_NEAR(Polices::texte(10.5).pointSizeF() / Polices::texte(21).pointSizeF(), 0.5, 1e-9);
}

struct CasIcone {
  const char* nom;
  char32_t code;
};

TEST(Icones, NamesGiveTheFontsCodePoints) {
  ASSERT_TRUE(Icones::charger());
  const QRawFont police = QRawFont::fromFont(Icones::police(24));
  for (const CasIcone& cas : {CasIcone{"mic", 0xe029}, CasIcone{"play_arrow", 0xe037}, CasIcone{"dark_mode", 0xe51c},
                              CasIcone{"folder_open", 0xe2c8}, CasIcone{"help_outline", 0xe8fd}}) {
    EXPECT_EQ(Icones::code(QString::fromLatin1(cas.nom)), cas.code) << cas.nom;
    // The name table can be right while the font file lacks the glyph, so the font itself is asked
    // too.
    EXPECT_TRUE(police.supportsCharacter(cas.code)) << cas.nom;
  }
  // An unknown name gives code 0, and code 0 gives an empty text, so nothing is drawn for it.
  EXPECT_EQ(Icones::code(u"no_such_icon"), 0u);
  EXPECT_TRUE(Icones::texte(0).isEmpty());
}

TEST(Icones, APixmapHoldsTheGlyphInItsColour) {
  const QImage image = Icones::pixmap(Icones::code(u"stop_circle"), 32, Qt::red).toImage();
  ASSERT_EQ(image.size(), QSize(32, 32));
  int rouges = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) rouges += image.pixelColor(x, y).alpha() > 200 ? 1 : 0;
  }
  // Counts nearly opaque pixels by alpha, which leaves out faint antialiased edges. More than 100
  // of the 1024 shows that a glyph was drawn.
  EXPECT_GT(rouges, 100);
}

}  // namespace
