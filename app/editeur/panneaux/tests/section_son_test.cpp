/*
 * Checks the sound section for videos and sound clips: which controls suit the clip, then what the
 * volume, mute, detach and loop controls change in the project. Each test builds a bench with one
 * clip selected, uses the widgets and reads the element back. Several tests fetch the section
 * again after an action, while the volume test requires it to be the very same object.
 * etapesAnnulables also undoes what it counts, so lines after it see the starting state.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "banc_sections.h"
#include <app/apparence/controles/hint.h>
#include <app/apparence/controles/snapped_slider.h>
#include <app/apparence/controles/toggle_switch.h>
#include <app/editeur/panneaux/controles_reglage.h>
#include <app/editeur/panneaux/panneau_proprietes.h>
#include <app/editeur/panneaux/section_son.h>

namespace {

// The clip may be longer than its source because it loops.
Projet musiqueEnBoucle(double dureeSource, double duree) {
  Element m = clipSon(QStringLiteral("a"), 0, duree);
  m.dureeSource = dureeSource;
  m.boucle = true;
  return projetAvec({clipVideo(QStringLiteral("v"), 20)}, {m});
}

TEST(SectionSon, CeQuiEstMontreSuitLeClip) {
  struct Cas {
    const char* nom;
    Element clip;
    QString titre;
    bool sansSon, detache, reglages, boucle, detacher;
  };
  // A video has three states: no sound, sound detached, or sound of its own. Only the last shows
  // the volume and mute controls and can be detached. A sound clip has these controls too, but
  // nothing to detach.
  Element detacheVideo = clipVideo(QStringLiteral("c"), 5);
  detacheVideo.audioDetache = true;
  Element sonMesure = clipSon(QStringLiteral("c"), 0, 5);
  sonMesure.dureeSource = 8;
  Element sonNonMesure = clipSon(QStringLiteral("c"), 0, 5);
  // A source length of 0 means it is not measured, and the loop row is then hidden; the measured
  // clip, with 8 s, shows it.
  sonNonMesure.dureeSource = 0;
  const Cas cas[] = {
      {"vidéo sans son", clipVideo(QStringLiteral("c"), 5, false), QStringLiteral("Son d'origine"), true, false, false,
       false, false},
      {"vidéo au son détaché", detacheVideo, QStringLiteral("Son d'origine"), false, true, false, false, false},
      {"vidéo avec son", clipVideo(QStringLiteral("c"), 5), QStringLiteral("Son d'origine"), false, false, true, false,
       true},
      {"son non mesuré", sonNonMesure, QStringLiteral("Volume"), false, false, true, false,
       false},
      {"son mesuré", sonMesure, QStringLiteral("Volume"), false, false, true, true, false},
  };
  for (const Cas& k : cas) {
    SCOPED_TRACE(k.nom);
    // A video goes on the main track, while a sound goes in the second list with a video "v"
    // beside it. Both clips under test carry the id "c", so the selection is the same.
    Projet p = k.clip.type == TypeElement::video ? projetAvec({k.clip}) : projetAvec({clipVideo("v", 9)}, {k.clip});
    BancSection b(std::move(p), QStringLiteral("c"));
    SectionSon* s = b.section<SectionSon>(QStringLiteral("volume"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->groupe()->titre(), k.titre);
    EXPECT_EQ(s->sansSon()->isVisible(), k.sansSon);
    EXPECT_EQ(s->detache()->isVisible(), k.detache);
    EXPECT_EQ(s->volume()->isVisible(), k.reglages);
    EXPECT_EQ(s->muet()->isVisible(), k.reglages);
    EXPECT_EQ(s->ligneBoucle()->isVisible(), k.boucle);
    EXPECT_EQ(s->detacher()->isVisible(), k.detacher);
    // None of these clips is louder than 100 %, so the amplification notice stays hidden.
    EXPECT_FALSE(s->amplification()->isVisible());
  }
}

TEST(SectionSon, UnVolumeAuDelaDeCentPourCentEstAnnonceEtUnGlisserFaitUnPas) {
  BancSection b(projetAvec({clipVideo(QStringLiteral("v"), 5)}), QStringLiteral("v"));
  SectionSon* s = b.section<SectionSon>(QStringLiteral("volume"));
  // 1 is the original level, so 1.5 reads as 150 % and brings up the notice.
  glisserVers(s->volume()->glissiere(), 1.5);
  EXPECT_DOUBLE_EQ(b.c->projet().element(QStringLiteral("v"))->volume, 1.5);
  EXPECT_EQ(s->volume()->texteValeur(), QStringLiteral("150 %"));
  EXPECT_TRUE(s->amplification()->isVisible());
  EXPECT_EQ(b.section<SectionSon>(QStringLiteral("volume")), s) << "the section stays the one under the pointer";
  EXPECT_EQ(etapesAnnulables(*b.c), 1);
  // The count has undone the drag: the volume is 1 again, and the section kept since the start has
  // hidden its notice.
  EXPECT_DOUBLE_EQ(b.c->projet().element(QStringLiteral("v"))->volume, 1);
  EXPECT_FALSE(s->amplification()->isVisible());
}

TEST(SectionSon, LeMuetEstUnPasAnnulable) {
  BancSection b(projetAvec({clipVideo(QStringLiteral("v"), 5)}), QStringLiteral("v"));
  b.section<SectionSon>(QStringLiteral("volume"))->muet()->bouton()->click();
  EXPECT_TRUE(b.c->projet().element(QStringLiteral("v"))->muet);
  EXPECT_TRUE(b.section<SectionSon>(QStringLiteral("volume"))->muet()->valeur());
  EXPECT_EQ(etapesAnnulables(*b.c), 1);
}

// Locking the main track must not block the volume or the detaching, so both cases expect the same
// results.
TEST(SectionSon, DetacherLAudioMemeSurUnePisteVerrouillee) {
  for (const bool verrouillee : {false, true}) {
    SCOPED_TRACE(verrouillee);
    Projet p = projetAvec({clipVideo(QStringLiteral("v"), 5)});
    p.principale().verrouillee = verrouillee;
    BancSection b(std::move(p), QStringLiteral("v"));
    SectionSon* s = b.section<SectionSon>(QStringLiteral("volume"));
    glisserVers(s->volume()->glissiere(), 0.5);
    EXPECT_DOUBLE_EQ(b.c->projet().element(QStringLiteral("v"))->volume, 0.5);
    ASSERT_TRUE(s->detacher()->isEnabled());
    s->detacher()->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(b.c->projet().element(QStringLiteral("v"))->audioDetache);
    // Selects the video by hand, so the checks do not depend on what detaching left selected.
    b.c->selectionner(QStringLiteral("v"));
    QCoreApplication::processEvents();
    SectionSon* video = b.section<SectionSon>(QStringLiteral("volume"));
    ASSERT_NE(video, nullptr);
    EXPECT_TRUE(video->detache()->isVisible());
    EXPECT_FALSE(video->volume()->isVisible());
    EXPECT_FALSE(video->detacher()->isVisible());

    // The new sound's id is not known in advance. The project began with a single video, so an
    // audio element found now is the one that detaching made.
    QString idSon;
    for (const auto& piste : b.c->projet().pistes) {
      for (const auto& e : piste->elements) {
        if (e->type == TypeElement::audio) idSon = e->id;
      }
    }
    ASSERT_FALSE(idSon.isEmpty());
    b.c->selectionner(idSon);
    QCoreApplication::processEvents();
    ASSERT_NE(b.section<SectionSon>(QStringLiteral("volume")), nullptr);
    EXPECT_EQ(b.section<SectionSon>(QStringLiteral("volume"))->groupe()->titre(), QStringLiteral("Volume"));
    EXPECT_TRUE(b.section<SectionSon>(QStringLiteral("volume"))->volume()->isVisible());
  }
}

TEST(SectionSon, SansLaBoucleLeClipRevientALaFinDeSaSource) {
  // A 4 s source looped over 10 s. With the loop off there is nothing to play past 4 s, so the
  // clip is shortened to that length.
  BancSection b(musiqueEnBoucle(4, 10), QStringLiteral("a"));
  ASSERT_TRUE(b.section<SectionSon>(QStringLiteral("volume"))->ligneBoucle()->isVisible());
  b.section<SectionSon>(QStringLiteral("volume"))->boucle()->bouton()->click();
  const Element* a = b.c->projet().element(QStringLiteral("a"));
  EXPECT_FALSE(a->boucle);
  EXPECT_NEAR(a->duree, 4, 1e-9);
  EXPECT_EQ(etapesAnnulables(*b.c), 1);
  // One undo brings back both the loop and the 10 s, so the two changes belong to the same step.
  // The element is looked up again after the undo.
  a = b.c->projet().element(QStringLiteral("a"));
  EXPECT_TRUE(a->boucle);
  EXPECT_NEAR(a->duree, 10, 1e-9);
}

}  // namespace
