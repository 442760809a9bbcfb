/*
 * Exercises the speed settings of a clip, where a row of chips offers fixed factors and a precise
 * slider gives the values between them. Both write the same speed, so the tests check that each
 * follows the other, that the clip's duration changes in inverse proportion, and that an edit is
 * one undo step. The last test covers a side effect on the timeline: a slowed sound that would
 * overlap its neighbour changes track.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "banc_sections.h"
#include <app/apparence/controles/chip_choice.h>
#include <app/apparence/controles/choice_button.h>
#include <app/apparence/controles/hint.h>
#include <app/apparence/controles/snapped_slider.h>
#include <app/editeur/panneaux/controles_reglage.h>
#include <app/editeur/panneaux/panneau_proprietes.h>
#include <app/editeur/panneaux/section_vitesse.h>

namespace {

TEST(SectionVitesse, LaPuceChoisieEstCelleDuFacteurAMoinsDUnMillieme) {
  struct Cas {
    double vitesse;
    int puce;
  };
  // Indices follow the chips from 0.25 (0) to 4 (8), and -1 means that no chip matches. 1.5004 is
  // 0.0004 away from 1.5 and still selects chip 5; 1.55 is 0.05 away and selects none.
  const Cas cas[] = {{1.5, 5}, {1.55, -1}, {1.5004, 5}, {0.25, 0}, {4, 8}, {2.5, -1}};
  for (const Cas& k : cas) EXPECT_EQ(SectionVitesse::indiceDe(k.vitesse), k.puce) << k.vitesse;
}

// This order also gives meaning to the indices used in the other tests: chip 1 is 0,5× and chip 5
// is 1,5×.
TEST(SectionVitesse, LesPucesNommentLesFacteurs) {
  BancSection b(projetAvec({clipVideo(QStringLiteral("v"), 6)}), QStringLiteral("v"));
  QStringList noms;
  for (auto* p : b.section<SectionVitesse>(QStringLiteral("vitesse"))->puces()->chips()) noms << p->text();
  EXPECT_EQ(noms.join(u' '), QString::fromUtf8("0,25× 0,5× 0,75× 1× 1,25× 1,5× 2× 3× 4×"));
}

TEST(SectionVitesse, UnePuceChangeLaVitesseEtLaDureeEnUnPas) {
  BancSection b(projetAvec({clipVideo(QStringLiteral("v"), 6)}), QStringLiteral("v"));
  SectionVitesse* s = b.section<SectionVitesse>(QStringLiteral("vitesse"));
  s->puces()->chips()[5]->click();  // 1,5×
  const Element* v = b.c->projet().element(QStringLiteral("v"));
  EXPECT_DOUBLE_EQ(v->vitesse, 1.5);
  // The same 6 s of source played at 1.5 last 6 / 1.5 = 4 s.
  EXPECT_NEAR(v->duree, 4, 1e-9);
  EXPECT_EQ(s->puces()->selected().toInt(), 5);
  EXPECT_EQ(s->precis()->texteValeur(), QString::fromUtf8("1,5×"));
  EXPECT_TRUE(s->indice()->text().startsWith(QStringLiteral("Durée : 0:04,0.")));
  EXPECT_EQ(etapesAnnulables(*b.c), 1);
}

TEST(SectionVitesse, LeCurseurPrecisDeselectionneLesPucesEtFaitUnPas) {
  BancSection b(projetAvec({clipVideo(QStringLiteral("v"), 6)}), QStringLiteral("v"));
  SectionVitesse* s = b.section<SectionVitesse>(QStringLiteral("vitesse"));
  // 1.55 lies between two chips, so the selection must drop to -1 instead of staying on the
  // nearest factor.
  glisserVers(s->precis()->glissiere(), 1.55);
  EXPECT_NEAR(b.c->projet().element(QStringLiteral("v"))->vitesse, 1.55, 1e-9);
  EXPECT_EQ(s->puces()->selected().toInt(), -1);
  EXPECT_EQ(s->precis()->texteValeur(), QString::fromUtf8("1,55×"));
  // The section must be the same object after the drag: rebuilding it would destroy the slider
  // being held.
  EXPECT_EQ(b.section<SectionVitesse>(QStringLiteral("vitesse")), s);
  EXPECT_EQ(etapesAnnulables(*b.c), 1);
}

TEST(SectionVitesse, UnSonRalentiQuiChevaucheSonVoisinChangeDePiste) {
  // Two sounds end to end on one audio track: slowing the first makes it run into the second.
  BancSection b(projetAvec({clipVideo(QStringLiteral("v"), 20)},
                           {clipSon(QStringLiteral("a"), 0, 4), clipSon(QStringLiteral("b"), 4, 4)}),
                QStringLiteral("a"));
  const QString avant = b.c->projet().pisteDe(QStringLiteral("a"))->id;
  // Both sounds must start on one track, or the change of track checked below would prove nothing.
  ASSERT_EQ(b.c->projet().pisteDe(QStringLiteral("b"))->id, avant);
  b.section<SectionVitesse>(QStringLiteral("vitesse"))->puces()->chips()[1]->click();  // 0,5×
  // At half speed the 4 s sound lasts 8 s and would cover "b", which starts at 4. The edited sound
  // is the one that moves; its neighbour keeps its track.
  EXPECT_NEAR(b.c->projet().element(QStringLiteral("a"))->duree, 8, 1e-9);
  EXPECT_NE(b.c->projet().pisteDe(QStringLiteral("a"))->id, avant);
  EXPECT_EQ(b.c->projet().pisteDe(QStringLiteral("b"))->id, avant);
}

}  // namespace
