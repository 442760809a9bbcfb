/*
 * Checks the duration slider of an image through the panel: its range, its text, and the single
 * undo step a whole drag leaves. The drags are sent as separate press, move and release events, so
 * that the project and the slider's maximum can also be read while the button is still down.
 * Values are read before etapesAnnulables, which puts the project back as it was.
 */
#include <gtest/gtest.h>

#include "banc_sections.h"
#include <app/editeur/panneaux/controles_reglage.h>
#include <app/editeur/modele/formats.h>
#include <app/editeur/panneaux/section_duree.h>

namespace {

Projet imageDe(double duree) {
  Projet p = projetAvec({clipImage(QStringLiteral("i"), duree)});
  return p;
}

TEST(SectionDuree, LeCurseurVaJusquATrenteSecondesOuJusquALaDuree) {
  struct Cas {
    double duree;
    double max;
    const char* texte;
  };
  // The maximum is the larger of 30 s and the clip's own length: 3 gives 30, 45 gives 45. The text
  // has a decimal comma.
  const Cas cas[] = {{3, 30, "3,0 s"}, {45, 45, "45,0 s"}, {30, 30, "30,0 s"}};
  for (const Cas& k : cas) {
    SCOPED_TRACE(k.duree);
    BancSection b(imageDe(k.duree), QStringLiteral("i"));
    auto* s = b.section<SectionDuree>(QStringLiteral("duree"));
    ASSERT_NE(s, nullptr);
    EXPECT_DOUBLE_EQ(s->curseur()->minimum(), 0.1);
    EXPECT_DOUBLE_EQ(s->curseur()->maximum(), k.max);
    EXPECT_EQ(s->curseur()->texteValeur(), QString::fromUtf8(k.texte));
  }
}

TEST(SectionDuree, UnGlisserRallongeLImageEnUnPas) {
  BancSection b(imageDe(3), QStringLiteral("i"));
  auto* s = b.section<SectionDuree>(QStringLiteral("duree"));
  auto* g = s->curseur()->glissiere();
  const int y = g->height() / 2;
  // Press, two moves and release each land on a different value or repeat the last one, yet
  // together they must make one step.
  QTest::mousePress(g, Qt::LeftButton, {}, QPoint(g->width() / 4, y));
  QTest::mouseMove(g, QPoint(g->width() / 3, y));
  QTest::mouseMove(g, QPoint(g->width() / 2, y));
  QTest::mouseRelease(g, Qt::LeftButton, {}, QPoint(g->width() / 2, y));
  const double duree = b.c->projet().element(QStringLiteral("i"))->duree;
  EXPECT_NEAR(duree, g->valueAt(g->width() / 2), 1e-6);
  EXPECT_GT(duree, 10);
  EXPECT_EQ(s->curseur()->texteValeur(), formatSecondes(duree));
  EXPECT_EQ(etapesAnnulables(*b.c), 1);
  // Counting the steps has undone the drag, so the image lasts 3 s again.
  EXPECT_DOUBLE_EQ(b.c->projet().element(QStringLiteral("i"))->duree, 3);
}

// The maximum follows the duration only once the button is up. If it shrank during the drag, the
// same pixel would stand for a shorter duration at each move and the thumb would slip away from
// the pointer.
TEST(SectionDuree, LaBorneNeBougePasPendantUnGlisser) {
  BancSection b(imageDe(45), QStringLiteral("i"));
  auto* s = b.section<SectionDuree>(QStringLiteral("duree"));
  auto* g = s->curseur()->glissiere();
  const int y = g->height() / 2;
  // The press at the right end keeps the duration near 45 s; the move to three quarters then
  // brings it under 40, where a recomputed maximum would differ from 45.
  QTest::mousePress(g, Qt::LeftButton, {}, QPoint(g->width() - 1, y));
  QTest::mouseMove(g, QPoint(g->width() * 3 / 4, y));
  const double duree = b.c->projet().element(QStringLiteral("i"))->duree;
  ASSERT_LT(duree, 40);
  EXPECT_DOUBLE_EQ(s->curseur()->maximum(), 45) << "the thumb stays under the pointer";
  QTest::mouseRelease(g, Qt::LeftButton, {}, QPoint(g->width() * 3 / 4, y));
  const double fin = b.c->projet().element(QStringLiteral("i"))->duree;
  EXPECT_DOUBLE_EQ(s->curseur()->maximum(), SectionDuree::borne(fin));
  EXPECT_LT(s->curseur()->maximum(), 45);
  EXPECT_EQ(etapesAnnulables(*b.c), 1);
}

TEST(SectionDuree, SeulesLesImagesEtLesTextesOntUneDuree) {
  BancSection b(projetAvec({clipVideo(QStringLiteral("v"), 5)}), QStringLiteral("v"));
  EXPECT_EQ(b.panneau->section(QStringLiteral("duree")), nullptr);
}

}  // namespace
