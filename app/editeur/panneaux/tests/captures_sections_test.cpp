/*
 * Saves pictures of the properties panel for several kinds of clip, whole and then section by
 * section. Each view builds its own `BancSection` over a fresh `projetComplet`, selects one clip,
 * waits for the controls to settle and grabs the panel. The assertions check that the expected
 * sections exist and that the images could be written; the look itself is not compared with
 * anything.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>

#include "banc_sections.h"
#include <app/editeur/controleur/creation_elements.h>
#include <app/apparence/theme_orvane.h>
#include <app/test_support/ui_test_support.h>

using namespace orvane_ui_test;

namespace {

// A project where every clip setting section has a clip to show it: a recorded video "p" after a
// video "v" on the main track, an image "i" and a text "t" over them, and a looped music "m".
Projet projetComplet() {
  Element v = clipVideo(QStringLiteral("v"), 4);
  Element p = clipVideo(QStringLiteral("p"), 6);
  p.nom = QStringLiteral("prise du 15 décembre.mp4");
  p.metadonnees = QStringLiteral("/prises/prise.orvane.json");
  p.effetsClic = true;
  // A volume above 1 brings up the amplification hint, and a speed of 1.5 matches one of the
  // chips.
  p.volume = 1.5;
  p.vitesse = 1.5;
  p.transition = TypeTransition::enchaine;
  // Within the limit for clips of 4 and 6 seconds, which is 2, so the slider shows 0.8 unchanged.
  p.dureeTransition = 0.8;
  p.fonduEntree = 0.6;
  Element m = clipSon(QStringLiteral("m"), 0, 9);
  m.nom = QStringLiteral("Ambiance calme");
  m.boucle = true;
  // A source length above zero is needed for the loop row to appear.
  m.dureeSource = 5;
  m.fonduSortie = 1.5;
  Projet projet = projetAvec({v, p}, {m});
  Element i = clipImage(QStringLiteral("i"), 3);
  i.nom = QStringLiteral("logo.png");
  i.opacite = 0.8;
  i.animEntree = AnimationCalque::fondu;
  i.fonduEntree = 0.5;
  i.miroirH = true;
  Element t = elementTexte(StyleTexte{}, 0);
  // A fixed id replaces the one given at creation, so that the views below can select this text by
  // name.
  t.id = QStringLiteral("t");
  t.debut = 4;
  auto calques = std::make_unique<Piste>(QStringLiteral("s"), TypePiste::superposition);
  calques->elements.push_back(std::make_unique<Element>(std::move(i)));
  calques->elements.push_back(std::make_unique<Element>(std::move(t)));
  // The layers' track goes in front of the tracks that `projetAvec` made.
  projet.pistes.insert(projet.pistes.begin(), std::move(calques));
  return projet;
}

// Pictures for a reviewer: each clip setting section, at the panel's narrowest, in both palettes.
class CapturesSections : public ::testing::TestWithParam<bool> {};

TEST_P(CapturesSections, ChaqueSection) {
  // The palette is set before the panel is built.
  poserTheme(GetParam());
  QApplication::setPalette(orvaneTheme());
  const QDir dossier(QStringLiteral(ORVANE_SCREENSHOTS_DIR));
  QDir().mkpath(dossier.path());
  const QString suffixe = GetParam() ? QStringLiteral("_clair.png") : QStringLiteral("_sombre.png");
  struct Vue {
    const char* clip;
    std::optional<double> preparation;
    const char* nom;
    std::vector<const char*> reglages;
  };
  // Clip "p" comes twice: the second time a progress of 0.42 is set, and just the section that
  // shows it is pictured again. Image names are built from `nom`, so two views must not share one.
  const Vue vues[] = {
      {"p", std::nullopt, "video", {"volume", "effetsClic", "vitesse", "transition", "rotation", "animation"}},
      {"p", 0.42, "video_preparation", {"effetsClic"}},
      {"v", std::nullopt, "video_simple", {"effetsClic"}},
      {"i", std::nullopt, "image", {"duree", "rotation", "animation"}},
      {"t", std::nullopt, "texte", {"duree", "rotation", "animation"}},
      {"m", std::nullopt, "son", {"volume", "vitesse", "animation"}},
  };
  for (const Vue& vue : vues) {
    SCOPED_TRACE(vue.nom);
    // A new bench for each view keeps the selection and progress of one from showing in the next.
    BancSection b(projetComplet(), QString::fromUtf8(vue.clip));
    b.c->progressionEffets.fixer(vue.preparation);
    b.panneau->resize(280, 1800);
    QTest::qWait(400);  // the switches have moved to their values
    const QString base = QStringLiteral("sections_") + QString::fromUtf8(vue.nom);
    ASSERT_TRUE(b.panneau->grab().toImage().save(dossier.filePath(base + suffixe)));
    for (const char* reglage : vue.reglages) {
      SectionReglage* s = b.panneau->section(QString::fromUtf8(reglage));
      ASSERT_NE(s, nullptr) << reglage;
      // The section sits deeper in the panel's widget tree, so its corner is mapped into the
      // panel's coordinates. Grabbing from the panel rather than from the section keeps a 6-pixel
      // margin of its surroundings.
      const QRect cadre(s->mapTo(b.panneau.get(), QPoint()), s->size());
      const QString nom = base + QLatin1Char('_') + QString::fromUtf8(reglage) + suffixe;
      ASSERT_TRUE(b.panneau->grab(cadre.adjusted(-6, -6, 6, 6)).toImage().save(dossier.filePath(nom)));
    }
  }
}

// `Bool` runs the suite with false for the dark palette and true for the light one.
INSTANTIATE_TEST_SUITE_P(Palettes, CapturesSections, ::testing::Bool());

}  // namespace
