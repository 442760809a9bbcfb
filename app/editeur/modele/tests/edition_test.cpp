/*
 * Exercises the editing operations on a project and the undo history. A table of small scenarios,
 * each returning a list of figures, covers lengths, starts, trims, splits and snapping. Separate
 * tests then cover track placement, duplicating, detaching and reordering, unknown ids, and undo
 * and redo. The last test applies long random sequences of these operations, checks the layout
 * rules after each step, then undoes and redoes the whole sequence while comparing the project's
 * JSON text with the recorded states.
 */
#include <gtest/gtest.h>

#include <QSet>

#include <functional>
#include <random>

#include <app/editeur/modele/edition.h>
#include <app/editeur/modele/historique.h>

namespace {

// A text has no media file, so its source stays empty.
Element clip(const char* id, TypeElement type, double duree) {
  Element e;
  e.id = QString::fromLatin1(id);
  e.type = type;
  e.duree = duree;
  if (type != TypeElement::texte) e.source = QStringLiteral("/v/") + e.id;
  return e;
}

// The trailing numbers in calls are, in order: length on the timeline, in point in the source,
// speed, and length of the source. The source is marked as having sound so that its audio can be
// detached.
Element video(const char* id, double duree, double entree = 0, double vitesse = 1, double dureeSource = 0) {
  Element e = clip(id, TypeElement::video, duree);
  e.entree = entree;
  e.vitesse = vitesse;
  e.dureeSource = dureeSource;
  e.sourceAAudio = true;
  return e;
}

// The starts are not set here: insererPrincipale lays the clips out one after another, taking
// their transitions into account.
Projet avecPrincipale(std::vector<Element> elements) {
  Projet projet(QStringLiteral("m"));
  insererPrincipale(projet, std::move(elements));
  return projet;
}

std::vector<double> debuts(const Piste& piste) {
  std::vector<double> d;
  for (const auto& e : piste.elements) d.push_back(e->debut);
  return d;
}

// A free track of the given kind holding the given clips at their own starts.
Piste& pisteLibre(Projet& projet, TypePiste type, std::vector<Element> elements) {
  Piste& piste = ajouterPiste(projet, type);
  // Pushed directly, without going through the placement rules, so a test can set up the exact
  // gaps and starts it needs.
  for (Element& e : elements) piste.elements.push_back(std::make_unique<Element>(std::move(e)));
  return piste;
}

Element a(const char* id, TypeElement type, double debut, double duree) {
  Element e = clip(id, type, duree);
  e.debut = debut;
  return e;
}

// Whatever a scenario measures is turned into doubles, booleans and counts included, so that one
// table can hold them all. A failure reports the position of the wrong figure in the list.
struct CasEdition {
  const char* nom;
  std::function<std::vector<double>()> mesure;
  std::vector<double> attendu;
};

void PrintTo(const CasEdition& c, std::ostream* out) { *out << c.nom; }

class Edition : public testing::TestWithParam<CasEdition> {};

TEST_P(Edition, GivesTheExpectedFigures) {
  const CasEdition& c = GetParam();
  const std::vector<double> mesure = c.mesure();
  // The sizes must match before the loop, which indexes both lists with the same counter.
  ASSERT_EQ(mesure.size(), c.attendu.size());
  for (std::size_t i = 0; i < mesure.size(); ++i) EXPECT_NEAR(mesure[i], c.attendu[i], 1e-9) << "figure " << i;
}

// Three 4 s clips with a 1 s transition into the third. A cross-fade plays both clips at once, so
// the third starts at 8 - 1 = 7; a fade to black overlaps nothing and leaves it at 8.
std::vector<double> troisDeQuatre(TypeTransition transition) {
  Element troisieme = video("c", 4);
  troisieme.transition = transition;
  troisieme.dureeTransition = 1;
  Projet projet = avecPrincipale({video("a", 4), video("b", 4), troisieme});
  return debuts(projet.principale());
}

INSTANTIATE_TEST_SUITE_P(
    Bords, Edition,
    testing::Values(
        CasEdition{"cross_fade_starts", [] { return troisDeQuatre(TypeTransition::enchaine); }, {0, 4, 7}},
        CasEdition{"fade_to_black_starts", [] { return troisDeQuatre(TypeTransition::noir); }, {0, 4, 8}},
        CasEdition{"slide_too_short_clip",
                   [] {
                     // A clip of 0.08 s is too short to carry a transition. The effective length
                     // is expected to be 0, and the clip starts at 5 with no overlap although a
                     // transition type is set on it.
                     Element court = video("b", 0.08);
                     court.transition = TypeTransition::glissement;
                     Projet p = avecPrincipale({video("a", 5), court});
                     return std::vector<double>{dureeTransitionEffective(p.principale().elements, 1),
                                                p.principale().elements[1]->debut};
                   },
                   {0, 5}},
        CasEdition{"transition_half_shorter",
                   [] {
                     // The effective length is held to half of the shorter neighbour: 3 s are
                     // asked for, but half of the 2 s clip is 1. The stored length is a separate
                     // value.
                     Element b = video("b", 2);
                     b.transition = TypeTransition::enchaine;
                     b.dureeTransition = 3;
                     Projet p = avecPrincipale({video("a", 4), b});
                     return std::vector<double>{dureeTransitionEffective(p.principale().elements, 1)};
                   },
                   {1}},
        CasEdition{"transition_length_clamped",
                   [] {
                     // The stored length is held between 0.1 and 5 s, so 9 becomes 5 and 0 becomes
                     // 0.1. The new length also moves the clip at once: its start becomes 4 - 0.1
                     // = 3.9.
                     Projet p = avecPrincipale({video("a", 4), video("b", 4)});
                     poserTransition(p, "b", TypeTransition::enchaine, 9);
                     const double longue = p.element("b")->dureeTransition;
                     poserTransition(p, "b", TypeTransition::enchaine, 0);
                     return std::vector<double>{longue, p.element("b")->dureeTransition, p.element("b")->debut};
                   },
                   {5, 0.1, 3.9}},
        CasEdition{"insertion_index",
                   [] {
                     // The clips' middles decide: a's is at 2 and b's at 7. Time 5 falls between
                     // them and gives 1, 1.9 comes before both and gives 0, and 100 gives the end.
                     // With a left out, only b counts and its middle is still at 7, so 5 gives 0.
                     Projet p = avecPrincipale({video("a", 4), video("b", 6)});
                     return std::vector<double>{double(indexDInsertion(p, 5)), double(indexDInsertion(p, 1.9)),
                                                double(indexDInsertion(p, 100)), double(indexDInsertion(p, 5, "a"))};
                   },
                   {1, 0, 2, 0}},
        CasEdition{"split_speed_two",
                   [] {
                     // Two seconds of timeline at speed 2 use up four seconds of source, so the
                     // second half begins at 1 + 2 * 2 = 5 in the source while it starts at 2 on
                     // the timeline.
                     Projet p = avecPrincipale({video("a", 5, 1, 2, 30)});
                     const auto second = diviser(p, "a", 2);
                     const Element& b = *p.element(*second);
                     return std::vector<double>{p.element("a")->duree, b.duree, b.entree, b.debut};
                   },
                   {2, 3, 5, 2}},
        CasEdition{"split_too_near_start",
                   [] {
                     // A cut at 0.05 s would leave a first piece shorter than the 0.1 s minimum,
                     // so it is refused and the track still has one clip.
                     Projet p = avecPrincipale({video("a", 5, 1, 2, 30)});
                     return std::vector<double>{double(diviser(p, "a", 0.05).has_value()),
                                                double(p.principale().elements.size())};
                   },
                   {0, 1}},
        CasEdition{"split_looping_in_point_wraps",
                   [] {
                     // The in point of the second half would be 8 + 5 = 13, past the end of a 10 s
                     // source. As the clip loops, it wraps round to 3.
                     Element boucle = video("a", 20, 8, 1, 10);
                     boucle.boucle = true;
                     Projet p = avecPrincipale({boucle});
                     return std::vector<double>{p.element(*diviser(p, "a", 5))->entree};
                   },
                   {3}},
        CasEdition{"trim_end_source_limit",
                   [] {
                     // The return value is the change really applied, not the one asked for. From
                     // in point 2 a length of 5 reaches 7 in a 10 s source, so only 3 more seconds
                     // exist. Shortening by 10 stops at the 0.1 s minimum, a change of -4.9.
                     Projet p = avecPrincipale({video("a", 5, 2, 1, 10)});
                     const double plus = rognerFin(p, "a", 10);
                     Projet q = avecPrincipale({video("a", 5, 2, 1, 10)});
                     const double moins = rognerFin(q, "a", -10);
                     return std::vector<double>{plus, p.element("a")->duree, moins, q.element("a")->duree};
                   },
                   {3, 8, -4.9, 0.1}},
        CasEdition{"trim_end_free_length",
                   [] {
                     // Neither a looping video nor an image runs out of source, so the full 10 s
                     // are granted. The image that follows on the main track does not stop the
                     // first clip from growing either; it is pushed along.
                     Element boucle = video("a", 5, 2, 1, 10);
                     boucle.boucle = true;
                     Projet p = avecPrincipale({boucle, clip("i", TypeElement::image, 5)});
                     return std::vector<double>{rognerFin(p, "a", 10), rognerFin(p, "i", 10)};
                   },
                   {10, 10}},
        CasEdition{"trim_end_stops_at_next_clip",
                   [] {
                     // Off the main track a neighbour stays where it is: x ends at 2 and y starts
                     // at 3, so only 1 of the 5 seconds asked for is available.
                     Projet p(QStringLiteral("m"));
                     pisteLibre(p, TypePiste::superposition,
                                {a("x", TypeElement::image, 0, 2), a("y", TypeElement::image, 3, 1)});
                     return std::vector<double>{rognerFin(p, "x", 5)};
                   },
                   {1}},
        CasEdition{"trim_start_overlay_previous_clip",
                   [] {
                     // The clip can grow to the left only until it touches x, which ends at 0.5 +
                     // 2 = 2.5. The start moves by -0.5 and the length grows by the same amount,
                     // so the end stays at 5.
                     Projet p(QStringLiteral("m"));
                     pisteLibre(p, TypePiste::superposition,
                                {a("x", TypeElement::image, 0.5, 2), a("y", TypeElement::image, 3, 2)});
                     const double applique = rognerDebut(p, "y", -2);
                     return std::vector<double>{applique, p.element("y")->debut, p.element("y")->duree};
                   },
                   {-0.5, 2.5, 2.5}},
        CasEdition{"trim_start_main_source_start",
                   [] {
                     // The change is in timeline seconds. One second of source lies before the in
                     // point, which at speed 2 is worth 0.5 s on the timeline, so that is all that
                     // can be regained.
                     Projet p = avecPrincipale({video("a", 4, 1, 2, 30)});
                     const double applique = rognerDebut(p, "a", -2);
                     return std::vector<double>{applique, p.element("a")->entree, p.element("a")->duree};
                   },
                   {-0.5, 0, 4.5}},
        CasEdition{"trim_start_keeps_shortest",
                   [] {
                     // Trimming the start stops 0.1 s before the end: 3.9 s are removed, and the
                     // in point moves on by as much, from 1 to 4.9.
                     Projet p = avecPrincipale({video("a", 4, 1, 1, 30)});
                     const double applique = rognerDebut(p, "a", 10);
                     return std::vector<double>{applique, p.element("a")->duree, p.element("a")->entree};
                   },
                   {3.9, 0.1, 4.9}},
        CasEdition{"speed_changes",
                   [] {
                     // A video's length follows its speed: 6 s at speed 4 last 1.5 s. The speed
                     // 0.1 is raised to the minimum of 0.25, which makes 24 s. An image stores the
                     // speed but keeps its length.
                     Element v = video("v", 6);
                     changerVitesse(v, 4);
                     Element w = video("w", 6);
                     changerVitesse(w, 0.1);
                     Element i = clip("i", TypeElement::image, 3);
                     changerVitesse(i, 2);
                     return std::vector<double>{v.duree, w.vitesse, w.duree, i.duree, i.vitesse};
                   },
                   {1.5, 0.25, 24, 3, 2}},
        CasEdition{"snap_nearest",
                   [] { return std::vector<double>{aimanter({0, 2, 2.05}, 2.03, 0.1)}; }, {2.05}},
        CasEdition{"snap_tie_later_wins", [] { return std::vector<double>{aimanter({2.5, 3.5}, 3, 1)}; }, {3.5}},
        CasEdition{"snap_none_within", [] { return std::vector<double>{aimanter({2.5, 3.5}, 3, 0.2)}; }, {3}},
        CasEdition{"snap_targets",
                   [] {
                     // The list holds the time origin, the playhead at 9.5, then the start and end
                     // of each clip other than the one being moved. Duplicates stay, hence 0
                     // twice; b's own edges are absent, or it would snap to itself.
                     Projet p = avecPrincipale({video("a", 2), video("b", 3)});
                     return ciblesDAimantation(p, "b", 9.5);
                   },
                   {0, 9.5, 0, 2}},
        CasEdition{"touching_overlay_clips",
                   [] {
                     // Clips that only touch do not overlap: x ends at 2 and y may start there.
                     // Starting at 1.9 does overlap.
                     Projet p(QStringLiteral("m"));
                     Piste& piste = pisteLibre(p, TypePiste::superposition, {a("x", TypeElement::image, 0, 2)});
                     return std::vector<double>{double(chevauche(piste, a("y", TypeElement::image, 2, 2))),
                                                double(chevauche(piste, a("z", TypeElement::image, 1.9, 2)))};
                   },
                   {0, 1}},
        CasEdition{"overlapping_overlay_clips",
                   [] {
                     // The reverse case, where the clip already on the track runs 0.1 s into the
                     // new one.
                     Projet p(QStringLiteral("m"));
                     Piste& piste = pisteLibre(p, TypePiste::superposition, {a("x", TypeElement::image, 0, 2.1)});
                     return std::vector<double>{double(chevauche(piste, a("y", TypeElement::image, 2, 2)))};
                   },
                   {1}}),
    [](const auto& info) { return std::string(info.param.nom); });

// The overlay is taken from 2 to 6 and the text wants 3 to 5. It keeps the start asked for and
// gets a track of its own, inserted first in the list, instead of being shifted in time.
TEST(Placement, TextOnABusyOverlayGetsANewTrackAtTheTop) {
  Projet p(QStringLiteral("m"));
  Piste& occupee = pisteLibre(p, TypePiste::superposition, {a("x", TypeElement::image, 2, 4)});
  const QString idOccupee = occupee.id;
  Piste& recue = ajouterSecondaire(p, clip("t", TypeElement::texte, 2), 3);
  EXPECT_NE(recue.id, idOccupee);
  EXPECT_EQ(p.pistes.front().get(), &recue);
  EXPECT_EQ(p.pistes.size(), 3u);
  EXPECT_EQ(p.element("t")->debut, 3);
}

// The second sound, from 5 to 7, does not meet the first, from 0 to 2, so the same track takes it.
// The addresses are compared to prove that it is the very same track, with no extra one beside the
// main track.
TEST(Placement, AudioGoesToAnAudioTrackAtTheBottomAndReusesIt) {
  Projet p(QStringLiteral("m"));
  Piste& premiere = ajouterSecondaire(p, clip("s1", TypeElement::audio, 2), 0);
  EXPECT_EQ(p.pistes.back().get(), &premiere);
  EXPECT_EQ(premiere.type, TypePiste::audio);
  Piste& seconde = ajouterSecondaire(p, clip("s2", TypeElement::audio, 2), 5);
  EXPECT_EQ(&seconde, &premiere);
  EXPECT_EQ(p.pistes.size(), 2u);
}

TEST(Placement, AnEmptiedOverlayGoesButTheMainTrackStays) {
  Projet p = avecPrincipale({video("a", 4)});
  Piste& haut = pisteLibre(p, TypePiste::superposition, {a("x", TypeElement::image, 0, 2)});
  // The id is copied before the move because moving the track's only clip away deletes the track,
  // after which the reference would dangle.
  const QString idHaut = haut.id;
  Piste& autre = pisteLibre(p, TypePiste::superposition, {});
  deplacer(p, "x", autre.id, 1);
  EXPECT_EQ(p.piste(idHaut), nullptr);
  // A main-track clip moved away leaves the main track empty but present.
  const QString idAutre = autre.id;
  deplacer(p, "a", idAutre, 10);
  EXPECT_TRUE(p.principale().elements.empty());
  EXPECT_EQ(p.pisteDe("a")->id, idAutre);
  EXPECT_EQ(p.element("a")->debut, 10);
  // The main track cannot be deleted, even when empty as it is here, because the other operations
  // rely on its presence.
  EXPECT_FALSE(supprimerPiste(p, "principale"));
  EXPECT_TRUE(supprimer(p, "a"));
  EXPECT_TRUE(supprimer(p, "x"));
  // Removing the last two clips also removes the overlay that held them, so the main track alone
  // is left.
  EXPECT_EQ(p.pistes.size(), 1u);
}

TEST(Placement, AClipIsNeverPlacedOnTheMainTrackOrAWrongKind) {
  Projet p = avecPrincipale({video("a", 4)});
  Piste& sons = pisteLibre(p, TypePiste::audio, {});
  ajouterSecondaire(p, clip("i", TypeElement::image, 1), 0);
  // When the requested track is not allowed for the clip, placer falls back to another one; the
  // result is still a track, which is why it can be dereferenced here.
  EXPECT_NE(placer(p, "i", "principale")->type, TypePiste::principale);
  EXPECT_NE(placer(p, "i", sons.id)->type, TypePiste::audio);
}

TEST(Operations, DuplicateDetachAndReorder) {
  Projet p = avecPrincipale({video("a", 4), video("b", 2)});
  const auto copie = dupliquer(p, "a");
  ASSERT_TRUE(copie);
  // The copy goes right after its original: a at 0, the copy at 4, and b pushed from 4 to 8.
  EXPECT_EQ(debuts(p.principale()), (std::vector<double>{0, 4, 8}));
  EXPECT_EQ(p.principale().elements[1]->id, *copie);

  // Off the main track the copy starts where the original ends, at 2, and stays on the same track
  // since that spot is free.
  Piste& haut = pisteLibre(p, TypePiste::superposition, {a("x", TypeElement::image, 0, 2)});
  const auto copieHaut = dupliquer(p, "x");
  EXPECT_EQ(p.element(*copieHaut)->debut, 2);
  EXPECT_EQ(p.pisteDe(*copieHaut), &haut);

  // The detached sound starts with its video, at 8, and the video is flagged so that a second
  // detach yields nothing instead of doubling the sound. An image has no sound to detach.
  Element* son = detacherAudio(p, "b");
  ASSERT_NE(son, nullptr);
  // The name is this prefix followed by the clip's own name, which the test clips leave empty.
  EXPECT_EQ(son->nom, "Son de ");
  EXPECT_EQ(son->type, TypeElement::audio);
  EXPECT_EQ(son->debut, 8);
  EXPECT_TRUE(p.element("b")->audioDetache);
  EXPECT_EQ(detacherAudio(p, "b"), nullptr);
  EXPECT_EQ(detacherAudio(p, "x"), nullptr);

  // With the 2 s clip first, the two 4 s clips follow at 2 and 6: a reorder has to recompute all
  // the starts.
  reordonnerPrincipale(p, "b", 0);
  EXPECT_EQ(p.principale().elements[0]->id, "b");
  EXPECT_EQ(debuts(p.principale()), (std::vector<double>{0, 2, 6}));
  reordonnerPrincipale(p, "x", 0);  // not on the main track: nothing changes
  EXPECT_EQ(p.principale().elements[0]->id, "b");
}

// The JSON text is compared before and after, so a change to any field that is saved shows up, not
// just one in the clip that was asked for.
TEST(Operations, UnknownIdsChangeNothing) {
  Projet p = avecPrincipale({video("a", 4)});
  const QByteArray avant = p.texteJson();
  EXPECT_FALSE(supprimer(p, "z"));
  EXPECT_FALSE(dupliquer(p, "z"));
  EXPECT_EQ(detacherAudio(p, "z"), nullptr);
  EXPECT_FALSE(diviser(p, "z", 1));
  EXPECT_EQ(rognerDebut(p, "z", 1), 0);
  EXPECT_EQ(rognerFin(p, "z", 1), 0);
  EXPECT_EQ(placer(p, "z", "principale"), nullptr);
  EXPECT_EQ(deplacer(p, "z", "principale", 3), nullptr);
  EXPECT_FALSE(supprimerPiste(p, "z"));
  poserTransition(p, "z", TypeTransition::noir, 1);
  EXPECT_EQ(p.texteJson(), avant);
}

TEST(Operations, SplitAtThePlayhead) {
  Projet p = avecPrincipale({video("a", 4), video("b", 4)});
  Piste& haut = pisteLibre(p, TypePiste::superposition, {a("x", TypeElement::image, 1, 4)});
  (void)haut;
  // The playhead at 2 is inside x, which runs from 1 to 5, so the selected clip is split although
  // the main track also has a clip there.
  const auto surSelection = diviserALaTete(p, QStringLiteral("x"), 2);
  ASSERT_TRUE(surSelection);
  EXPECT_EQ(p.pisteDe(*surSelection)->type, TypePiste::superposition);
  // A selection the playhead is not in splits the main track instead.
  const auto surPrincipale = diviserALaTete(p, QStringLiteral("a"), 6);
  ASSERT_TRUE(surPrincipale);
  EXPECT_EQ(p.principale().elements.size(), 3u);
  EXPECT_EQ(p.principale().elements[1]->id, "b");
  EXPECT_FALSE(diviserALaTete(p, std::nullopt, 50));
}

// Also pins what happens at the ends of the history: undo, redo and forgetting a step are each
// tried with nothing to act on.
TEST(Historique, EmptyHistoryAndRedoCleared) {
  Historique h;
  Projet p = avecPrincipale({video("a", 4)});
  EXPECT_FALSE(h.annuler(p));
  EXPECT_FALSE(h.retablir(p));
  // The state has to be recorded before the change. Undo receives the current project, so that
  // redo can return to it, and gives back the recorded one.
  h.memoriser(p);
  rognerFin(p, "a", -1);
  auto precedent = h.annuler(p);
  ASSERT_TRUE(precedent);
  EXPECT_EQ(precedent->element("a")->duree, 4);
  EXPECT_TRUE(h.peutRetablir());
  // An undo with nothing left answers none and keeps the redo stack.
  EXPECT_FALSE(h.annuler(*precedent));
  EXPECT_TRUE(h.peutRetablir());
  // Recording a new step drops the redo stack, because those states no longer follow from the
  // current one.
  h.memoriser(*precedent);
  EXPECT_FALSE(h.peutRetablir());
  // Takes back the step just recorded, as for an edit that came to nothing. The second call below
  // finds an empty history and must do no harm.
  h.oublierDernier();
  EXPECT_FALSE(h.peutAnnuler());
  h.oublierDernier();
}

// The layout rules that every operation ending with `ranger` keeps.
void verifierInvariants(const Projet& p, const std::string& apres) {
  const auto& principale = p.principale().elements;
  double attendu = 0;
  for (std::size_t i = 0; i < principale.size(); ++i) {
    // Recomputes each start independently of ranger: the running end minus the overlap with the
    // previous clip, never below 0. With three 4 s clips and a 1 s cross-fade into the last one,
    // this gives 0, 4 and 7.
    attendu = std::max(0.0, attendu - chevauchement(principale, int(i)));
    ASSERT_NEAR(principale[i]->debut, attendu, 1e-9) << apres;
    ASSERT_NE(principale[i]->type, TypeElement::audio) << apres;
    attendu += principale[i]->duree;
  }
  // Declared outside the loop over the tracks, so a clip id has to be unique in the whole project
  // and not just within its track.
  QSet<QString> ids;
  QSet<QString> pistes;
  for (const auto& piste : p.pistes) {
    ASSERT_FALSE(pistes.contains(piste->id)) << apres;
    pistes.insert(piste->id);
    for (std::size_t i = 0; i < piste->elements.size(); ++i) {
      const Element& e = *piste->elements[i];
      ASSERT_FALSE(ids.contains(e.id)) << apres;
      ids.insert(e.id);
      ASSERT_GE(e.duree, limites::kDureeMin) << apres;
      ASSERT_GE(e.entree, 0) << apres;
      ASSERT_GE(e.debut, 0) << apres;
      ASSERT_GE(e.vitesse, limites::kVitesseMin) << apres;
      ASSERT_LE(e.vitesse, limites::kVitesseMax) << apres;
      // The remaining rules are for the other tracks only: on the main track transitions make
      // neighbours overlap on purpose, and its starts were checked above.
      if (piste.get() == &p.principale()) continue;
      ASSERT_EQ(e.type == TypeElement::audio, piste->type == TypePiste::audio) << apres;
      // The clip tested is itself on the track, so this can hold only if chevauche skips the clip
      // it is given.
      ASSERT_FALSE(chevauche(*piste, e)) << apres << " " << e.id.toStdString();
      if (i > 0) {
        ASSERT_LE(piste->elements[i - 1]->debut, e.debut) << apres;
      }
    }
  }
}

// Invalid input is drawn on purpose: indexes out of range, negative times, unsuitable tracks and
// clips. The operations must refuse or correct it, and the project must still satisfy the layout
// rules.
TEST(SequenceAleatoire, InvariantsHoldAndUndoRestoresEveryStep) {
  for (const unsigned graine : {1u, 7u, 2026u}) {
    // Fixed seeds make a failing run repeatable with the same standard library, and the messages
    // give the seed and the step. The random distributions may yield other sequences with another
    // library.
    std::mt19937 alea(graine);
    auto reel = [&](double min, double max) { return std::uniform_real_distribution<double>(min, max)(alea); };
    auto entier = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(alea)); };
    int compteur = 0;
    // The counter gives each new clip an id not used before in this run. About half of the videos
    // get a source length of 12 s and the others 0, and about one clip in five loops, so trims and
    // splits meet both limited and free sources.
    auto nouveau = [&](TypeElement type) {
      const QByteArray id = "n" + QByteArray::number(++compteur);
      Element e = type == TypeElement::video ? video(id.constData(), reel(0.3, 8), reel(0, 3), 1, reel(0, 1) < 0.5 ? 0 : 12)
                                             : clip(id.constData(), type, reel(0.3, 6));
      e.boucle = reel(0, 1) < 0.2;
      return e;
    };
    auto unClip = [&](const Projet& p) -> QString {
      const auto tous = p.tousLesElements();
      // With no clip left, an id that matches nothing is returned. This avoids drawing from an
      // empty range and also tries the operations on an unknown id.
      return tous.empty() ? QStringLiteral("aucun") : tous[std::size_t(entier(int(tous.size())))]->id;
    };
    // No check for an empty list is needed, since the main track cannot be removed.
    auto unePiste = [&](const Projet& p) { return p.pistes[std::size_t(entier(int(p.pistes.size())))]->id; };

    Projet projet = avecPrincipale({video("a", 4), video("b", 3)});
    Historique historique;
    std::vector<QByteArray> etats;
    for (int pas = 0; pas < 400; ++pas) {
      // Entry i is the state before step i. It has to be taken at the same moment as the history's
      // own record, or the comparisons during undo would be off by a step.
      etats.push_back(projet.texteJson());
      historique.memoriser(projet);
      const int operation = entier(16);
      switch (operation) {
        // The index goes from -1 to 3, so it can be negative or beyond the end of a short track.
        case 0: insererPrincipale(projet, {nouveau(reel(0, 1) < 0.7 ? TypeElement::video : TypeElement::image)},
                                  entier(5) - 1); break;
        case 1: reordonnerPrincipale(projet, unClip(projet), entier(6) - 1); break;
        case 2: {
          const TypeElement types[] = {TypeElement::texte, TypeElement::audio, TypeElement::image, TypeElement::video};
          ajouterSecondaire(projet, nouveau(types[entier(4)]), reel(-1, 20));
          break;
        }
        case 3: deplacer(projet, unClip(projet), unePiste(projet), reel(-2, 25)); break;
        case 4: supprimer(projet, unClip(projet)); break;
        case 5: dupliquer(projet, unClip(projet)); break;
        case 6: detacherAudio(projet, unClip(projet)); break;
        case 7: {
          const QString id = unClip(projet);
          // The cut point ranges from 0.5 s before the clip to 0.5 s after it, so some cuts miss
          // the clip or fall too close to an edge.
          if (const Element* e = projet.element(id)) diviser(projet, id, e->debut + reel(-0.5, e->duree + 0.5));
          break;
        }
        case 8: diviserALaTete(projet, std::nullopt, reel(0, projet.duree() + 1)); break;
        case 9: {
          const TypeTransition types[] = {TypeTransition::aucune, TypeTransition::noir, TypeTransition::enchaine,
                                          TypeTransition::glissement};
          // Lengths from -1 to 7 go past both ends of the allowed 0.1 to 5 s, and the clip drawn
          // may not be on the main track.
          poserTransition(projet, unClip(projet), types[entier(4)], reel(-1, 7));
          break;
        }
        case 10: rognerDebut(projet, unClip(projet), reel(-4, 4)); break;
        case 11: rognerFin(projet, unClip(projet), reel(-6, 6)); break;
        case 12: {
          const QString id = unClip(projet);
          if (Element* e = projet.element(id)) {
            // Speeds down to 0 are asked for and have to be held to the limits. A slower clip gets
            // longer and may run into its neighbour, which is why it is then placed again when it
            // is off the main track.
            changerVitesse(*e, reel(0, 5));
            // As the properties panel does for a clip off the main track.
            if (Piste* piste = projet.pisteDe(id); piste != &projet.principale()) placer(projet, id, piste->id);
          }
          break;
        }
        case 13: ajouterPiste(projet, reel(0, 1) < 0.5 ? TypePiste::audio : TypePiste::superposition); break;
        case 14: supprimerPiste(projet, unePiste(projet)); break;
        case 15: diviserALaTete(projet, unClip(projet), reel(0, projet.duree() + 1)); break;
      }
      // Changing a speed edits the clip alone, so the layout has to be brought up to date before
      // the rules are checked.
      ranger(projet);
      verifierInvariants(projet, "graine " + std::to_string(graine) + ", pas " + std::to_string(pas) +
                                     ", operation " + std::to_string(operation));
      // A failed ASSERT leaves only the helper it is in; without this test the loop would go on
      // with a broken project.
      if (testing::Test::HasFatalFailure()) return;
    }
    // The state after the last step is in no entry of etats, and redo has to end on it.
    const QByteArray fin = projet.texteJson();
    // Walks back from the last entry to entry 0. The decrement in the condition keeps the unsigned
    // index from going below zero. It also requires the history to hold all 400 steps without
    // dropping the oldest.
    for (std::size_t i = etats.size(); i-- > 0;) {
      auto precedent = historique.annuler(projet);
      ASSERT_TRUE(precedent);
      ASSERT_EQ(precedent->texteJson(), etats[i]) << "graine " << graine << ", pas " << i;
      // The restored project becomes the current one, because the next undo must receive it to
      // store it for redo.
      projet = std::move(*precedent);
    }
    EXPECT_FALSE(historique.annuler(projet));
    EXPECT_EQ(projet.texteJson(), etats.front());
    // Starts at 1 because the project is back at entry 0. Redo number i leads to entry i, and the
    // last one, with i equal to the number of entries, leads to the final state.
    for (std::size_t i = 1; i <= etats.size(); ++i) {
      auto suivant = historique.retablir(projet);
      ASSERT_TRUE(suivant);
      ASSERT_EQ(suivant->texteJson(), i < etats.size() ? etats[i] : fin) << "graine " << graine << ", pas " << i;
      projet = std::move(*suivant);
    }
  }
}

}  // namespace
