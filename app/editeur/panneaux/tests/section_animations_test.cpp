/*
 * Checks which layer animations the panel offers, how long they may last, and what a choice or a
 * drag writes into the project. Two tests call the static functions directly; the others build a
 * BancSection around one selected element, act on the section's widgets and read the element back
 * from the controller's project. Where undo steps are counted, the count comes last, because
 * etapesAnnulables undoes the steps as it counts them.
 */
#include <gtest/gtest.h>

#include <QComboBox>

#include "banc_sections.h"
#include <app/editeur/panneaux/controles_reglage.h>
#include <app/editeur/controleur/creation_elements.h>
#include <app/editeur/panneaux/section_animations.h>

namespace {

Element texteDe(double duree) {
  Element t = elementTexte(StyleTexte{}, 0);
  t.id = QStringLiteral("c");
  t.duree = duree;
  return t;
}

// QComboBox emits activated only when a user picks an entry, so setCurrentIndex alone would not
// pass for a choice and the signal is sent by hand. findData gives -1 for an animation the list
// does not hold, which stops the helper here.
void choisir(QComboBox* liste, AnimationCalque a) {
  const int i = liste->findData(int(a));
  ASSERT_GE(i, 0);
  liste->setCurrentIndex(i);
  emit liste->activated(i);
  QCoreApplication::processEvents();
}

TEST(SectionAnimations, LesChoixSuiventLeGenre) {
  struct Cas {
    TypeElement type;
    int nombre;
  };
  const Cas cas[] = {{TypeElement::texte, 10}, {TypeElement::image, 9}, {TypeElement::video, 6}};
  for (const Cas& k : cas) EXPECT_EQ(int(SectionAnimations::permises(k.type).size()), k.nombre) << int(k.type);
  const auto video = SectionAnimations::permises(TypeElement::video);
  EXPECT_EQ(std::count(video.begin(), video.end(), AnimationCalque::rebond), 0);
}

TEST(SectionAnimations, LaBorneEstLaMoitieDuClipEntreUnDixiemeEtTroisSecondes) {
  struct Cas {
    double duree, borne;
  };
  // Half of 0.1 s is 0.05, raised to the floor of 0.1; half of 4 is 2 and stays; half of 10 is 5,
  // brought down to 3.
  const Cas cas[] = {{0.1, 0.1}, {4, 2}, {10, 3}};
  for (const Cas& k : cas) EXPECT_DOUBLE_EQ(SectionAnimations::borne(k.duree), k.borne) << k.duree;
}

TEST(SectionAnimations, UnPremierChoixDonneUneDuree) {
  struct Cas {
    double duree;
    double attendu;
  };
  // A first choice gives 0.5 s on the 4 s clip, but only 0.3 s on the 0.6 s clip, which is half
  // its length.
  const Cas cas[] = {{4, 0.5}, {0.6, 0.3}};
  for (const Cas& k : cas) {
    SCOPED_TRACE(k.duree);
    BancSection b(avecCalque(texteDe(k.duree)), QStringLiteral("c"));
    auto* s = b.section<SectionAnimations>(QStringLiteral("animation"));
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->dureeEntree()->isVisible());
    choisir(s->entree(), AnimationCalque::zoomAvant);
    const Element* c = b.c->projet().element(QStringLiteral("c"));
    EXPECT_EQ(c->animEntree, AnimationCalque::zoomAvant);
    EXPECT_NEAR(c->fonduEntree, k.attendu, 1e-9);
    EXPECT_TRUE(s->dureeEntree()->isVisible());
    EXPECT_EQ(etapesAnnulables(*b.c), 1);
  }
}

TEST(SectionAnimations, UneAnimationNonPermiseMontreAucuneMaisGardeSaDuree) {
  Element v = clipVideo(QStringLiteral("c"), 4);
  // A video may not bounce, so the list falls back to "aucune". The 0.5 s stored beside it still
  // counts, and its duration control stays visible.
  v.animEntree = AnimationCalque::rebond;
  v.fonduEntree = 0.5;
  BancSection b(avecCalque(v), QStringLiteral("c"));
  auto* s = b.section<SectionAnimations>(QStringLiteral("animation"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->entree()->currentData().toInt(), int(AnimationCalque::aucune));
  EXPECT_TRUE(s->dureeEntree()->isVisible());
  EXPECT_FALSE(s->dureeSortie()->isVisible());
}

TEST(SectionAnimations, UnGlisserDeLaDureeFaitUnPas) {
  Element t = texteDe(4);
  t.animSortie = AnimationCalque::fondu;
  t.fonduSortie = 0.5;
  BancSection b(avecCalque(t), QStringLiteral("c"));
  auto* s = b.section<SectionAnimations>(QStringLiteral("animation"));
  // The target is the value under a pixel, so it depends on the layout; the test only asks that
  // the fade grew.
  glisserVers(s->dureeSortie()->glissiere(), s->dureeSortie()->glissiere()->valueAt(s->dureeSortie()->width() / 2));
  EXPECT_GT(b.c->projet().element(QStringLiteral("c"))->fonduSortie, 0.5);
  EXPECT_EQ(etapesAnnulables(*b.c), 1);
}

TEST(SectionAnimations, LesClipsDeLaPistePrincipaleNOntQueDesFondus) {
  BancSection b(projetAvec({clipVideo(QStringLiteral("v"), 5)}), QStringLiteral("v"));
  EXPECT_EQ(b.section<SectionAnimations>(QStringLiteral("animation")), nullptr);
}

}  // namespace
