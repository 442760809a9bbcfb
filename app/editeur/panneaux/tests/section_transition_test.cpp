/*
 * Exercises the transition settings between two clips placed one after the other. The transition
 * and its length are stored on the later clip, so the tests select "b" to reach the section and
 * "a" to show that it is missing there. They cover the limit of the length slider, which controls
 * are visible for each type, the font of the lists, and that choosing a type or dragging the
 * length makes a single undo step.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>

#include "banc_sections.h"
#include <app/apparence/controles/hint.h>
#include <app/editeur/panneaux/controles_reglage.h>
#include <app/apparence/polices.h>
#include <app/editeur/panneaux/section_animations.h>
#include <app/editeur/panneaux/section_transition.h>

namespace {

Projet deuxClips(double premier, double second, TypeTransition type, double longueur) {
  Element b = clipVideo(QStringLiteral("b"), second);
  b.transition = type;
  b.dureeTransition = longueur;
  return projetAvec({clipVideo(QStringLiteral("a"), premier), b});
}

TEST(SectionTransition, LaBorneEtCeQuiEstMontre) {
  struct Cas {
    double premier, second;
    TypeTransition type;
    double longueur;
    double borne;
    const char* texte;
    bool curseur, chevauchement;
  };
  // The limit is half the shorter clip, but at least 0.1 s: clips of 4 and 1 give 0.5, while 0.1
  // and 2 give 0.1 rather than 0.05. A stored length above the limit is shown cut down to it, so
  // 1.0 reads "0,5 s" in the first case. The length is hidden without a transition, and the
  // overlap control shows for enchaine and glissement but not for noir.
  const Cas cas[] = {
      {4, 1, TypeTransition::noir, 1.0, 0.5, "0,5 s", true, false},
      {4, 3, TypeTransition::enchaine, 0.5, 1.5, "0,5 s", true, true},
      {0.1, 2, TypeTransition::glissement, 0.5, 0.1, "0,1 s", true, true},
      {4, 4, TypeTransition::aucune, 0.5, 2, "0,5 s", false, false},
  };
  for (const Cas& k : cas) {
    SCOPED_TRACE(k.premier);
    BancSection b(deuxClips(k.premier, k.second, k.type, k.longueur), QStringLiteral("b"));
    auto* s = b.section<SectionTransition>(QStringLiteral("transition"));
    ASSERT_NE(s, nullptr);
    EXPECT_DOUBLE_EQ(s->duree()->maximum(), k.borne);
    EXPECT_EQ(s->duree()->texteValeur(), QString::fromUtf8(k.texte));
    // isVisible() is true only when the parents are shown as well, so this check needs a panel
    // that is on screen.
    EXPECT_EQ(s->duree()->isVisible(), k.curseur);
    EXPECT_EQ(s->chevauchement()->isVisible(), k.chevauchement);
    EXPECT_EQ(s->type()->currentData().toInt(), int(k.type));
  }
}

// The clip sections' drop-down lists show their entries in 12 points, closed and open.
TEST(SectionTransition, LesListesDesSectionsSontEn12Points) {
  const double points = Polices::texte(12).pointSizeF();
  struct Cas {
    const char* reglage;
    Projet projet;
    const char* clip;
  };
  // Not const, because each project is moved out into its bench.
  Cas cas[] = {{"transition", deuxClips(4, 4, TypeTransition::noir, 0.5), "b"},
               {"animation", avecCalque(clipVideo(QStringLiteral("c"), 4)), "c"}};
  for (Cas& k : cas) {
    SCOPED_TRACE(k.reglage);
    BancSection b(std::move(k.projet), QString::fromLatin1(k.clip));
    SectionReglage* section = b.panneau->section(QString::fromLatin1(k.reglage));
    ASSERT_NE(section, nullptr);
    const auto listes = section->findChildren<QComboBox*>();
    // Without this check, a section with no list would pass the loop below untested.
    ASSERT_FALSE(listes.isEmpty());
    for (QComboBox* liste : listes) {
      EXPECT_DOUBLE_EQ(liste->font().pointSizeF(), points);
      // The open list is a separate widget with its own font, so the closed box having the right
      // size does not prove this one.
      EXPECT_DOUBLE_EQ(liste->view()->font().pointSizeF(), points);
    }
  }
}

// There is no clip before "a" to pass from, so the section is not created at all, rather than
// created and hidden.
TEST(SectionTransition, LePremierClipNEnAPas) {
  BancSection b(deuxClips(4, 4, TypeTransition::noir, 0.5), QStringLiteral("a"));
  EXPECT_EQ(b.panneau->section(QStringLiteral("transition")), nullptr);
}

TEST(SectionTransition, ChoisirUnTypeEstUnPasEtMontreLaDuree) {
  BancSection b(deuxClips(4, 4, TypeTransition::aucune, 0.8), QStringLiteral("b"));
  auto* s = b.section<SectionTransition>(QStringLiteral("transition"));
  // Changing the index from code does not emit activated(), which Qt keeps for a choice made by
  // the user, so the test emits it by hand.
  s->type()->setCurrentIndex(1);
  emit s->type()->activated(1);
  QCoreApplication::processEvents();
  // Fetched afresh once the pending events have run, as the earlier pointer may not outlive an
  // update of the panel.
  s = b.section<SectionTransition>(QStringLiteral("transition"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(b.c->projet().element(QStringLiteral("b"))->transition, TypeTransition::noir);
  // The 0.8 s stored while there was no transition is kept; it is below the 2 s limit of two 4 s
  // clips.
  EXPECT_NEAR(b.c->projet().element(QStringLiteral("b"))->dureeTransition, 0.8, 1e-9);
  EXPECT_TRUE(s->duree()->isVisible());
  EXPECT_EQ(etapesAnnulables(*b.c), 1);
}

TEST(SectionTransition, UnGlisserDeLaDureeFaitUnPas) {
  BancSection b(deuxClips(4, 4, TypeTransition::noir, 0.5), QStringLiteral("b"));
  auto* s = b.section<SectionTransition>(QStringLiteral("transition"));
  auto* g = s->duree()->glissiere();
  const int y = g->height() / 2;
  // The drag is spelled out with two moves before the release, so that intermediate values occur
  // and must still merge into one undo step.
  QTest::mousePress(g, Qt::LeftButton, {}, QPoint(g->width() / 4, y));
  QTest::mouseMove(g, QPoint(g->width() / 3, y));
  QTest::mouseMove(g, QPoint(g->width() / 2, y));
  QTest::mouseRelease(g, Qt::LeftButton, {}, QPoint(g->width() / 2, y));
  // The expected length comes from the slider's own valueAt(), which keeps the test independent of
  // the widget's width.
  EXPECT_NEAR(b.c->projet().element(QStringLiteral("b"))->dureeTransition, g->valueAt(g->width() / 2), 1e-6);
  EXPECT_EQ(b.c->projet().element(QStringLiteral("b"))->transition, TypeTransition::noir);
  EXPECT_EQ(etapesAnnulables(*b.c), 1);
}

}  // namespace
