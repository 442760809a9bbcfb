/*
 * Exercises the transform settings shown for a selected element. Tests build a project, hand it to
 * a BancSection with one element selected, fetch the section under the key "rotation", and work
 * its buttons or slider. Results are read back from the controller's project rather than from the
 * widgets alone, and the undo steps are counted, so an edit must both reach the model and be
 * undone in one go.
 */
#include <gtest/gtest.h>

#include "banc_sections.h"
#include <app/editeur/panneaux/controles_reglage.h>
#include <app/editeur/controleur/creation_elements.h>
#include <app/editeur/panneaux/section_transformation.h>

namespace {

using B = SectionTransformation::Bouton;

// A project with a video "v" on the main track and, on an overlay track, a text "t" and an image "i".
Projet projetAvecCalques() {
  Projet p = projetAvec({clipVideo(QStringLiteral("v"), 5)});
  Element t = elementTexte(StyleTexte{}, 0);
  // A fixed id replaces whatever the text was created with, so that a test can select it by name.
  t.id = QStringLiteral("t");
  Element i = clipImage(QStringLiteral("i"), 2);
  i.debut = 3;
  auto piste = std::make_unique<Piste>(QStringLiteral("s"), TypePiste::superposition);
  piste->elements.push_back(std::make_unique<Element>(std::move(t)));
  piste->elements.push_back(std::make_unique<Element>(std::move(i)));
  p.pistes.insert(p.pistes.begin(), std::move(piste));
  return p;
}

// The main-track video has neither rotation nor opacity but keeps all six buttons; the image on
// the overlay track has everything; the text can only be recentred.
TEST(SectionTransformation, LesReglagesSuiventLeGenreEtLaPiste) {
  struct Cas {
    QString selection;
    QString echelle;
    bool rotation, opacite;
    std::vector<B> boutons;
  };
  const std::vector<B> tous = {B::quartGauche, B::quartDroite, B::miroirH, B::miroirV, B::recentrer, B::ajuster};
  const Cas cas[] = {
      {QStringLiteral("t"), QStringLiteral("Agrandir"), true, true, {B::recentrer}},
      {QStringLiteral("v"), QStringLiteral("Échelle"), false, false, tous},
      {QStringLiteral("i"), QStringLiteral("Échelle"), true, true, tous},
  };
  for (const Cas& k : cas) {
    SCOPED_TRACE(k.selection.toStdString());
    BancSection b(projetAvecCalques(), k.selection);
    auto* s = b.section<SectionTransformation>(QStringLiteral("rotation"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->rotation() != nullptr, k.rotation);
    EXPECT_EQ(s->opacite() != nullptr, k.opacite);
    // Going through all six buttons, not just the expected ones, also proves absence: for "t",
    // quartGauche is not in the list, so bouton() must return null.
    for (const B bouton : tous) {
      const bool attendu = std::find(k.boutons.begin(), k.boutons.end(), bouton) != k.boutons.end();
      EXPECT_EQ(s->bouton(bouton) != nullptr, attendu) << int(bouton);
    }
  }
}

TEST(SectionTransformation, ChaqueBoutonEstUnPas) {
  struct Cas {
    B bouton;
    std::function<bool(const Element&)> verifie;
  };
  // Quarter turns wrap within 0 to 3: one to the left from 0 gives 3, not -1. The last two cases
  // differ in what they keep: recentrer clears the rotation and leaves the scale at 2, ajuster
  // leaves the rotation at 30 and brings the scale back to 1.
  const Cas cas[] = {
      {B::quartGauche, [](const Element& e) { return e.quartTours == 3; }},
      {B::quartDroite, [](const Element& e) { return e.quartTours == 1; }},
      {B::miroirH, [](const Element& e) { return e.miroirH; }},
      {B::miroirV, [](const Element& e) { return e.miroirV; }},
      {B::recentrer, [](const Element& e) { return e.cx == 0.5 && e.cy == 0.5 && e.rotation == 0 && e.echelle == 2; }},
      {B::ajuster, [](const Element& e) { return e.cx == 0.5 && e.cy == 0.5 && e.rotation == 30 && e.echelle == 1; }},
  };
  for (const Cas& k : cas) {
    SCOPED_TRACE(int(k.bouton));
    Projet p = projetAvecCalques();
    Element* i = p.element(QStringLiteral("i"));
    // Position, rotation and scale all start away from their reset values, otherwise recentrer and
    // ajuster could pass without doing anything.
    i->cx = 0.2;
    i->cy = 0.7;
    i->rotation = 30;
    i->echelle = 2;
    BancSection b(std::move(p), QStringLiteral("i"));
    auto* s = b.section<SectionTransformation>(QStringLiteral("rotation"));
    s->bouton(k.bouton)->click();
    // The element is looked up again by id in the controller's project, since the local project
    // was moved into the bench.
    EXPECT_TRUE(k.verifie(*b.c->projet().element(QStringLiteral("i"))));
    EXPECT_EQ(etapesAnnulables(*b.c), 1);
  }
}

TEST(SectionTransformation, UnGlisserDeLOpaciteFaitUnPas) {
  BancSection b(projetAvecCalques(), QStringLiteral("i"));
  auto* s = b.section<SectionTransformation>(QStringLiteral("rotation"));
  glisserVers(s->opacite()->glissiere(), 0.25);
  // The model holds a share from 0 to 1 while the label shows a percentage: 0.25 reads "25 %".
  EXPECT_DOUBLE_EQ(b.c->projet().element(QStringLiteral("i"))->opacite, 0.25);
  EXPECT_EQ(s->opacite()->texteValeur(), QStringLiteral("25 %"));
  EXPECT_EQ(etapesAnnulables(*b.c), 1);
}

}  // namespace
