/*
 * Checks the fades offered for a clip of the main track and for a sound: their longest length, the
 * title, and how the sliders and the stored values agree. The section is found under the key
 * "animation", the same one that overlay elements use for their animations. One test writes
 * through a slider, and another makes sure that merely showing a clip writes nothing.
 */
#include <gtest/gtest.h>

#include "banc_sections.h"
#include <app/apparence/controles/themed_text.h>
#include <app/editeur/panneaux/controles_reglage.h>
#include <app/editeur/panneaux/section_fondus.h>

namespace {

TEST(SectionFondus, LaBorneEstLaMoitieDuClipEntreUnDixiemeEtCinqSecondes) {
  struct Cas {
    double duree;
    double borne;
  };
  // Half the clip, kept between 0.1 and 5 s: 0.15 gives 0.075, raised to 0.1, and 60 gives 30,
  // brought down to 5.
  const Cas cas[] = {{0.1, 0.1}, {0.15, 0.1}, {4, 2}, {10, 5}, {60, 5}};
  for (const Cas& k : cas) EXPECT_DOUBLE_EQ(SectionFondus::borne(k.duree), k.borne) << k.duree;
}

TEST(SectionFondus, LeTitreSuitLaPiste) {
  struct Cas {
    QString selection;
    bool montre;
    QString titre;
  };
  const Cas cas[] = {
      {QStringLiteral("v"), true, QStringLiteral("Fondu au noir")},
      {QStringLiteral("a"), true, QStringLiteral("Fondus du son")},
  };
  for (const Cas& k : cas) {
    BancSection b(projetAvec({clipVideo(QStringLiteral("v"), 5)}, {clipSon(QStringLiteral("a"), 0, 3)}), k.selection);
    auto* s = b.section<SectionFondus>(QStringLiteral("animation"));
    ASSERT_EQ(s != nullptr, k.montre) << k.selection.toStdString();
    EXPECT_EQ(s->findChild<Groupe*>()->titre(), k.titre);
  }
}

TEST(SectionFondus, UnFonduSousCinqCentiemesEstAucunEtUnGlisserFaitUnPas) {
  BancSection b(projetAvec({clipVideo(QStringLiteral("v"), 4)}), QStringLiteral("v"));
  auto* s = b.section<SectionFondus>(QStringLiteral("animation"));
  auto* g = s->entree()->glissiere();
  // The drag ends at x = 1, so this position must stand for less than 0.05 s or the test would
  // prove nothing.
  ASSERT_LT(g->valueAt(1), 0.05);
  const int y = g->height() / 2;
  QTest::mousePress(g, Qt::LeftButton, {}, QPoint(g->width() / 2, y));
  QTest::mouseMove(g, QPoint(g->width() / 4, y));
  QTest::mouseMove(g, QPoint(1, y));
  QTest::mouseRelease(g, Qt::LeftButton, {}, QPoint(1, y));
  // The small value under the pointer is stored as exactly 0, not as a very short fade.
  EXPECT_EQ(b.c->projet().element(QStringLiteral("v"))->fonduEntree, 0);
  EXPECT_EQ(s->entree()->texteValeur(), QStringLiteral("0,0 s"));
  EXPECT_EQ(etapesAnnulables(*b.c), 1);
}

// A 2 s clip allows 1 s at most, so a stored fade of 1.5 s puts the slider at its end. The project
// must keep 1.5: opening the panel is not an edit.
TEST(SectionFondus, UnFonduTropLongEstMontreAuBoutSansEtreChange) {
  Element v = clipVideo(QStringLiteral("v"), 2);
  v.fonduSortie = 1.5;
  BancSection b(projetAvec({v}), QStringLiteral("v"));
  auto* s = b.section<SectionFondus>(QStringLiteral("animation"));
  EXPECT_DOUBLE_EQ(s->sortie()->maximum(), 1);
  EXPECT_DOUBLE_EQ(s->sortie()->glissiere()->value(), 1);
  EXPECT_DOUBLE_EQ(b.c->projet().element(QStringLiteral("v"))->fonduSortie, 1.5);
}

}  // namespace
