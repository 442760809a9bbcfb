/*
 * Checks the click effects section from its display to the copy that a render prepares. A click on
 * a switch sends a request to the fake render, the controller's progressionEffets drives the bar
 * and the text, and the clip's source and flags change only when the render succeeds. Holding the
 * render back lets a test look at the waiting state, and releasing it lets the copy arrive. The
 * section must stay the same object throughout, so the tests compare its pointer before and after.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

#include "banc_sections.h"
#include <app/apparence/controles/hint.h>
#include <app/apparence/controles/toggle_switch.h>
#include <app/editeur/panneaux/controles_reglage.h>
#include <app/editeur/controleur/creation_elements.h>
#include <app/editeur/panneaux/section_effets_clic.h>

namespace {

const QString kPrise = QStringLiteral("p");
const QString kEnregistrement = QStringLiteral("/prises/prise.mp4");
const QString kMetadonnees = QStringLiteral("/prises/prise.orvane.json");

// A recorded video "p" (with its clicks file) on the main track, then a plain video "v".
Projet projetAvecPrise(bool effetsClic = false, bool suivreSouris = false) {
  Element prise = clipVideo(kPrise, 5);
  prise.source = kEnregistrement;
  prise.metadonnees = kMetadonnees;
  // These flags are set without any render and without sourceOriginale, which is enough for the
  // display tests.
  prise.effetsClic = effetsClic;
  prise.suivreSouris = suivreSouris;
  return projetAvec({prise, clipVideo(QStringLiteral("v"), 4)});
}

// The renders of `c` wait until the test lets them go.
std::shared_ptr<RenduFactice> retenirLesRendus(ControleurMontage& c) {
  auto rendu = std::make_shared<RenduFactice>();
  rendu->retenu = true;
  rendreAvec(c, rendu);
  return rendu;
}

SectionEffetsClic* effets(const BancSection& b) { return b.section<SectionEffetsClic>(QStringLiteral("effetsClic")); }

TEST(SectionEffetsClic, CeQuiEstMontreSuitLaPriseEtSaPreparation) {
  struct Cas {
    const char* nom;
    // False removes the clip's metadonnees, which turns the recording into a plain video.
    bool prise;
    bool effetsClic, suivreSouris;
    // Empty means that no preparation is running; 0.0 already means that one has begun.
    std::optional<double> progression;
    bool indisponible, interrupteurs, copie, barre;
    bool indeterminee;
    QString preparation;
  };
  // The clicks file decides first: without it only the notice shows, even during a preparation.
  // With it the switches stay visible, and the copy row and the progress bar take turns, the first
  // at rest and the second while a preparation runs.
  const Cas cas[] = {
      {"vidéo sans fichier des clics", false, false, false, std::nullopt, true, false, false, false, false, {}},
      {"la même pendant une préparation", false, false, false, 0.42, true, false, false, false, false, {}},
      {"prise au repos", true, true, false, std::nullopt, false, true, true, false, false, {}},
      {"prise qui suit la souris", true, false, true, std::nullopt, false, true, true, false, false, {}},
      {"préparation qui commence", true, false, false, 0.0, false, true, false, true, true,
       QStringLiteral("Préparation des effets : 0 %")},
      {"préparation à 42 %", true, true, true, 0.42, false, true, false, true, false,
       QStringLiteral("Préparation des effets : 42 %")},
      {"préparation presque finie", true, false, false, 0.996, false, true, false, true, false,
       QStringLiteral("Préparation des effets : 100 %")},
  };
  for (const Cas& k : cas) {
    SCOPED_TRACE(k.nom);
    Projet p = projetAvecPrise(k.effetsClic, k.suivreSouris);
    if (!k.prise) p.element(kPrise)->metadonnees.reset();
    BancSection b(std::move(p), kPrise);
    // Set after the section exists, so what is checked is that the section follows the property
    // and not just its state when built.
    b.c->progressionEffets.fixer(k.progression);
    SectionEffetsClic* s = effets(b);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->groupe()->titre(), QStringLiteral("Effets de clic"));
    EXPECT_EQ(s->indisponible()->isVisible(), k.indisponible);
    EXPECT_EQ(s->ligneAnneaux()->isVisible(), k.interrupteurs);
    EXPECT_EQ(s->ligneSuivre()->isVisible(), k.interrupteurs);
    EXPECT_EQ(s->anneaux()->valeur(), k.effetsClic);
    EXPECT_EQ(s->suivre()->valeur(), k.suivreSouris);
    EXPECT_EQ(s->copie()->isVisible(), k.copie);
    EXPECT_EQ(s->progression()->isVisible(), k.barre);
    // The content of a hidden bar is left unchecked.
    if (!k.barre) continue;
    EXPECT_EQ(s->barre()->indeterminee(), k.indeterminee);
    // At exactly 0 the bar is indeterminate and its fraction means nothing, though the text
    // already says 0 %. The text is rounded to a whole percent: 0.42 gives 42 %, and 0.996 gives
    // 100 % before the end is reached.
    if (!k.indeterminee) {
      EXPECT_DOUBLE_EQ(s->barre()->fraction(), *k.progression);
    }
    EXPECT_EQ(s->preparation()->text(), k.preparation);
  }
}

// One project holds every kind of element, and each case selects another one. Videos get the
// section on the main track and on an overlay, with or without a clicks file: "v" and "c" have
// none and still show it.
TEST(SectionEffetsClic, SeulesLesVideosLOntEntreLeSonEtLaVitesse) {
  Projet p = projetAvecPrise();
  Element texte = elementTexte(StyleTexte{}, 0);
  texte.id = QStringLiteral("t");
  Element calque = clipVideo(QStringLiteral("c"), 2);
  auto piste = std::make_unique<Piste>(QStringLiteral("s"), TypePiste::superposition);
  piste->elements.push_back(std::make_unique<Element>(std::move(texte)));
  piste->elements.push_back(std::make_unique<Element>(std::move(calque)));
  piste->elements.back()->debut = 3;
  p.pistes.insert(p.pistes.begin(), std::move(piste));
  Element image = clipImage(QStringLiteral("i"), 2);
  // The image starts where the two main clips end, 5 s plus 4 s.
  image.debut = 9;
  p.principale().elements.push_back(std::make_unique<Element>(std::move(image)));
  auto sons = std::make_unique<Piste>(QStringLiteral("a"), TypePiste::audio);
  sons->elements.push_back(std::make_unique<Element>(clipSon(QStringLiteral("m"), 0, 3)));
  p.pistes.push_back(std::move(sons));

  struct Cas {
    const char* selection;
    bool section;
  };
  for (const Cas& k : {Cas{"p", true}, Cas{"v", true}, Cas{"c", true}, Cas{"i", false}, Cas{"t", false},
                       Cas{"m", false}}) {
    SCOPED_TRACE(k.selection);
    // The bench takes the project over by move, so each case needs its own copy and p stays whole
    // for the next.
    Projet copie = p.copie();
    BancSection b(std::move(copie), QString::fromUtf8(k.selection));
    SectionReglage* s = b.panneau->section(QStringLiteral("effetsClic"));
    EXPECT_EQ(s != nullptr, k.section);
    if (s == nullptr) continue;
    // Each section's y is brought into the panel's coordinates, since positions can only be
    // compared within the same parent.
    const int y = s->mapTo(b.panneau.get(), QPoint()).y();
    EXPECT_LT(b.panneau->section(QStringLiteral("volume"))->mapTo(b.panneau.get(), QPoint()).y(), y);
    EXPECT_GT(b.panneau->section(QStringLiteral("vitesse"))->mapTo(b.panneau.get(), QPoint()).y(), y);
  }
}

// Goes through four clicks on one clip: rings on, follow on, rings off, follow off. The first
// three each ask for a copy with the full set of effects wanted, and the last goes back to the
// recording without a render.
TEST(SectionEffetsClic, UnInterrupteurPrepareLaCopieEtLaBarreLaSuitSurPlace) {
  BancSection b(projetAvecPrise(), kPrise);
  auto rendu = retenirLesRendus(*b.c);
  SectionEffetsClic* s = effets(b);
  s->anneaux()->bouton()->click();
  // Has to stop the test on failure, as the next lines index the list.
  ASSERT_EQ(rendu->demandes.size(), 1u);
  EXPECT_TRUE(rendu->demandes[0].clics);
  EXPECT_FALSE(rendu->demandes[0].suivreSouris);
  EXPECT_EQ(rendu->demandes[0].video, kEnregistrement);
  EXPECT_EQ(rendu->demandes[0].metadonnees, kMetadonnees);

  QCoreApplication::processEvents();
  EXPECT_EQ(effets(b), s) << "the progress is shown in the section there was";
  EXPECT_TRUE(s->progression()->isVisible());
  EXPECT_FALSE(s->copie()->isVisible());
  // A held render stands at one half, which shows that the bar is fed while the copy is still on
  // its way.
  EXPECT_DOUBLE_EQ(s->barre()->fraction(), 0.5);
  EXPECT_EQ(s->preparation()->text(), QStringLiteral("Préparation des effets : 50 %"));
  EXPECT_FALSE(s->anneaux()->valeur()) << "the switch waits for the copy";
  EXPECT_TRUE(s->anneaux()->bouton()->pending()) << "and shows that it waits";
  EXPECT_FALSE(s->suivre()->bouton()->pending());

  // From here on renders run to their end by themselves, so the later clicks only have to wait.
  rendu->retenu = false;
  // An empty progress marks the end of the preparation. The wait returns as soon as that is so and
  // fails after 5 s.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !b.c->progressionEffets.valeur(); }, 5000));
  QCoreApplication::processEvents();
  const Element* prise = b.c->projet().element(kPrise);
  // The clip now plays the copy, and sourceOriginale keeps the recording, from which later copies
  // are made and to which the clip can return.
  EXPECT_EQ(prise->source, RenduFactice::kChemin);
  EXPECT_EQ(prise->sourceOriginale, kEnregistrement);
  EXPECT_TRUE(prise->effetsClic);
  EXPECT_EQ(effets(b), s);
  EXPECT_TRUE(s->anneaux()->valeur());
  EXPECT_FALSE(s->anneaux()->bouton()->pending());
  EXPECT_FALSE(s->progression()->isVisible());
  EXPECT_TRUE(s->copie()->isVisible());

  // The other switch keeps the rings that are on.
  s->suivre()->bouton()->click();
  ASSERT_EQ(rendu->demandes.size(), 2u);
  EXPECT_TRUE(rendu->demandes[1].clics);
  EXPECT_TRUE(rendu->demandes[1].suivreSouris);
  EXPECT_EQ(rendu->demandes[1].video, kEnregistrement) << "a new copy starts from the recording";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !b.c->progressionEffets.valeur(); }, 5000));

  // Both off: the recording is the clip's source again, with no copy to prepare.
  s->anneaux()->bouton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !b.c->progressionEffets.valeur(); }, 5000));
  ASSERT_EQ(rendu->demandes.size(), 3u);
  EXPECT_FALSE(rendu->demandes[2].clics);
  s->suivre()->bouton()->click();
  // No render runs for this click, so the progress is already empty and waiting on it would end at
  // once. The cleared sourceOriginale is the sign that the recording is back.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !b.c->projet().element(kPrise)->sourceOriginale; }, 5000));
  EXPECT_EQ(rendu->demandes.size(), 3u);
  prise = b.c->projet().element(kPrise);
  EXPECT_EQ(prise->source, kEnregistrement);
  EXPECT_FALSE(prise->effetsClic);
  EXPECT_FALSE(prise->suivreSouris);
  EXPECT_FALSE(s->anneaux()->valeur());
  EXPECT_FALSE(s->suivre()->valeur());
  // One step for each of the four clicks, including the one without a render. It is counted last
  // because it undoes them.
  EXPECT_EQ(etapesAnnulables(*b.c), 4);
}

TEST(SectionEffetsClic, PendantUnePreparationLesInterrupteursNeChangentRien) {
  struct Cas {
    const char* nom;
    // A pointer to the getter, so both switches go through the same steps.
    Interrupteur* (SectionEffetsClic::*interrupteur)() const;
  };
  for (const Cas& k : {Cas{"anneaux", &SectionEffetsClic::anneaux}, Cas{"suivre", &SectionEffetsClic::suivre}}) {
    SCOPED_TRACE(k.nom);
    BancSection b(projetAvecPrise(), kPrise);
    auto rendu = retenirLesRendus(*b.c);
    // A preparation is simulated through the property alone, with no render behind it. Any request
    // in the list would therefore come from the click below.
    b.c->progressionEffets.fixer(0.42);
    SectionEffetsClic* s = effets(b);
    Interrupteur* i = (s->*k.interrupteur)();
    const bool avant = i->valeur();
    i->bouton()->click();
    QCoreApplication::processEvents();
    // A refused click must leave no trace: no request, no undo step, no change to the switch or to
    // the progress already shown.
    EXPECT_TRUE(rendu->demandes.empty());
    EXPECT_FALSE(b.c->historique().peutAnnuler());
    EXPECT_EQ(i->valeur(), avant);
    EXPECT_EQ(b.c->progressionEffets.valeur(), 0.42);
    EXPECT_EQ(s->preparation()->text(), QStringLiteral("Préparation des effets : 42 %"));

    // Once the preparation is over, the bar goes and the switch works again.
    b.c->progressionEffets.fixer(std::nullopt);
    EXPECT_FALSE(s->progression()->isVisible());
    EXPECT_TRUE(s->copie()->isVisible());
    i->bouton()->click();
    EXPECT_EQ(rendu->demandes.size(), 1u);
    // Lets the render started by this last click finish before the bench of this case is
    // destroyed.
    rendu->retenu = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b.c->progressionEffets.valeur(); }, 5000));
    EXPECT_EQ(effets(b), s);
  }
}


// A switch keeps two things apart: its value, which follows the clip, and pending, which follows
// the request. While the render is held the touched switch is pending with its value still off,
// and the other is neither. The end of the render clears pending whether it succeeded or failed.
TEST(SectionEffetsClic, LInterrupteurToucheMontreSonAttenteJusquALaFinDeLaPreparation) {
  struct Cas {
    const char* nom;
    Interrupteur* (SectionEffetsClic::*touche)() const;
    Interrupteur* (SectionEffetsClic::*autre)() const;
    // Empty lets the render succeed; a text makes it fail with that message.
    std::optional<QString> echec;
  };
  const Cas cas[] = {
      {"anneaux préparés", &SectionEffetsClic::anneaux, &SectionEffetsClic::suivre, std::nullopt},
      {"suivi préparé", &SectionEffetsClic::suivre, &SectionEffetsClic::anneaux, std::nullopt},
      {"anneaux en échec", &SectionEffetsClic::anneaux, &SectionEffetsClic::suivre, QStringLiteral("disque plein")},
  };
  for (const Cas& k : cas) {
    SCOPED_TRACE(k.nom);
    BancSection b(projetAvecPrise(), kPrise);
    auto rendu = retenirLesRendus(*b.c);
    rendu->echec = k.echec;
    SectionEffetsClic* s = effets(b);
    Interrupteur* touche = (s->*k.touche)();
    Interrupteur* autre = (s->*k.autre)();
    // Taken before the click, as the waiting look is compared with it.
    const QImage auRepos = touche->bouton()->grab().toImage();
    touche->bouton()->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(touche->bouton()->pending());
    EXPECT_FALSE(autre->bouton()->pending());
    EXPECT_FALSE(touche->valeur()) << "the clip has no copy yet";
    QTest::qWait(300);  // the handle has crossed over
    EXPECT_NE(touche->bouton()->grab().toImage(), auRepos) << "the wait shows on the switch";
    if (k.touche == &SectionEffetsClic::anneaux && !k.echec) {
      // A picture for a reviewer.
      QDir().mkpath(QStringLiteral(ORVANE_SCREENSHOTS_DIR));
      s->grab().save(QDir(QStringLiteral(ORVANE_SCREENSHOTS_DIR)).filePath(QStringLiteral("sections_effets_clic_attente.png")));
    }
    rendu->retenu = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b.c->progressionEffets.valeur(); }, 5000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(touche->bouton()->pending());
    // After a success the switch is on; after a failure the clip has no copy and the switch stays
    // off.
    EXPECT_EQ(touche->valeur(), !k.echec.has_value());
    EXPECT_FALSE(autre->valeur());
  }
}

}  // namespace
