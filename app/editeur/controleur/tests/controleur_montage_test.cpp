/*
 * Checks ControleurMontage from outside: autosave, merged adjustments, gestures, playhead, undo,
 * clip commands and view state. A typical test builds a DisqueFactice and a controller on it, runs
 * commands, lets the event loop turn where a save matters, then compares the project, the history,
 * the status or the written texts. The disk is declared before the controller so that it outlives
 * it, since a last write may still be running when the controller goes. A 5 s delay keeps the
 * autosave out of a test, a 20 ms one brings it in. `etapesAnnulables` counts by undoing, so
 * checks of the changed project come before it.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <limits>

#include "controleur_test_support.h"

using namespace std::chrono_literals;

namespace {

const QString kA = QStringLiteral("a");
const QString kB = QStringLiteral("b");
const QString kS = QStringLiteral("s");

// The project most tests start from: a fills 0..4 s and b 4..7 s of the main track, s fills 1..3 s
// of a sound track. The whole lasts 7 s, and many expected numbers below follow from these.
Projet deuxClipsEtUnSon() {
  return projetAvec({clipVideo(kA, 4), clipImage(kB, 3)}, {clipSon(kS, 1, 2)});
}

// The lookup is dereferenced without a test, so the id must belong to a clip of the project.
double volumeDe(const ControleurMontage& c, const QString& id) { return c.projet().element(id)->volume; }

// --- Saving --------------------------------------------------------------------------------

TEST(SauvegardeAutomatique, ABurstOfChangesGivesOneStepEachAndOneSaveAfterTheLast) {
  // The two pauses, after i = 3 and i = 7, add up to the whole 600 ms delay, so a timer that ran
  // on from the first change would be due about when the burst ends.
  DisqueFactice disque;
  auto c = controleurSur(disque, deuxClipsEtUnSon(), 600ms);
  EXPECT_EQ(ControleurMontage::kDelaiSauvegarde, 1200ms);
  // Read from a controller built directly, because `controleurSur` was given a delay of its own.
  EXPECT_EQ(ControleurMontage(Projet(QStringLiteral("x")), disque.enregistreur()).delaiSauvegarde(), 1200ms);
  for (int i = 0; i < 10; ++i) {
    c->modifier([i](Projet& p) { p.element(kA)->volume = 0.1 * i; });
    // Each change starts the delay anew: with a pause of half the delay between changes, no
    // save happens until the burst is over.
    if (i % 4 == 3) laisserTourner(300ms);
    EXPECT_EQ(c->statutSauvegarde.valeur(), QStringLiteral("Modifications non enregistrées"));
  }
  EXPECT_EQ(disque.nombre(), 0);
  ASSERT_TRUE(attendreQue([&] { return disque.nombre() == 1; }));
  EXPECT_EQ(c->statutSauvegarde.valeur(), QStringLiteral("Enregistré"));
  // Longer than the delay, so a second save armed by the first one would show up in the count.
  laisserTourner(700ms);
  EXPECT_EQ(disque.nombre(), 1);
  // The last change has i = 9. The expected value repeats the expression 0.1 * 9 because the
  // comparison is exact, so the text form must keep the double unrounded.
  EXPECT_EQ(Projet::depuisTexteJson(disque.ecrits.back()).element(kA)->volume, 0.1 * 9);
  EXPECT_EQ(etapesAnnulables(*c), 10);
}

// A failed save only sets the status; `enregistrer` does not start the timer again. The project
// stays unsaved until another change goes through `_apresModification`, which does.
TEST(SauvegardeAutomatique, AFailedSaveSaysSoAndTheNextChangeSavesAgain) {
  DisqueFactice disque;
  disque.echouer = true;
  auto c = controleurSur(disque, deuxClipsEtUnSon());
  c->modifier([](Projet& p) { p.nom = QStringLiteral("Un"); });
  ASSERT_TRUE(attendreQue([&] { return c->statutSauvegarde.valeur() == QStringLiteral("Échec de l'enregistrement"); }));
  // Not retried on its own.
  laisserTourner(100ms);
  EXPECT_EQ(c->statutSauvegarde.valeur(), QStringLiteral("Échec de l'enregistrement"));
  disque.echouer = false;
  c->modifier([](Projet& p) { p.nom = QStringLiteral("Deux"); });
  ASSERT_TRUE(attendreQue([&] { return disque.nombre() == 1; }));
  EXPECT_EQ(c->statutSauvegarde.valeur(), QStringLiteral("Enregistré"));
  EXPECT_EQ(Projet::depuisTexteJson(disque.ecrits.back()).nom, QStringLiteral("Deux"));
}

// The first change makes the generation 1, and the save remembers it. The second change makes it 2
// while the write is still waiting, so at the end 1 != 2 and the status is left as it was. The 5 s
// delay ensures that the only write before the reset is the one asked for.
TEST(SauvegardeAutomatique, ASaveThatEndsAfterALaterChangeDoesNotClaimIt) {
  DisqueFactice disque;
  disque.attente = 200ms;
  auto c = controleurSur(disque, deuxClipsEtUnSon(), 5s);
  c->modifier([](Projet& p) { p.nom = QStringLiteral("Un"); });
  // The task runs at once up to its first suspension, so the text it writes is taken before the
  // next line renames the project.
  QCoro::connect(c->enregistrer(), c.get(), [] {});
  c->modifier([](Projet& p) { p.nom = QStringLiteral("Deux"); });
  ASSERT_TRUE(attendreQue([&] { return disque.nombre() == 1; }));
  // Lets `enregistrer` resume after the write has been counted, so that the status is read once
  // the save had its chance to change it.
  laisserTourner(20ms);
  EXPECT_EQ(Projet::depuisTexteJson(disque.ecrits.back()).nom, QStringLiteral("Un"));
  EXPECT_EQ(c->statutSauvegarde.valeur(), QStringLiteral("Modifications non enregistrées"));
  // The later change is saved as the controller goes, by a write that outlives it but not the disk.
  c.reset();
  ASSERT_TRUE(attendreQue([&] { return disque.nombre() == 2; }));
  EXPECT_EQ(Projet::depuisTexteJson(disque.ecrits.back()).nom, QStringLiteral("Deux"));
}

// `fermer` raises `_ferme` only after its save has finished, which is why that save can still
// report "Enregistré". Later changes are still written, but neither the change nor the save
// touches the status any more.
TEST(SauvegardeAutomatique, ClosingSavesAndLaterSavesLeaveTheStatusAlone) {
  DisqueFactice disque;
  auto c = controleurSur(disque, deuxClipsEtUnSon(), 5s);
  c->modifier([](Projet& p) { p.nom = QStringLiteral("Avant"); });
  bool ferme = false;
  QCoro::connect(c->fermer(), c.get(), [&] { ferme = true; });
  ASSERT_TRUE(attendreQue([&] { return ferme; }));
  EXPECT_EQ(disque.nombre(), 1);
  EXPECT_EQ(c->statutSauvegarde.valeur(), QStringLiteral("Enregistré"));

  // The timer was stopped by the closing save, so the new interval simply applies from the next
  // change.
  c->fixerDelaiSauvegarde(20ms);
  c->modifier([](Projet& p) { p.nom = QStringLiteral("Après"); });
  ASSERT_TRUE(attendreQue([&] { return disque.nombre() == 2; }));
  EXPECT_EQ(Projet::depuisTexteJson(disque.ecrits.back()).nom, QStringLiteral("Après"));
  EXPECT_EQ(c->statutSauvegarde.valeur(), QStringLiteral("Enregistré"));
}

// `dispose` writes a copy only when the timer is running, that is when a change is still waiting.
// The case without a change therefore expects no write at all.
TEST(SauvegardeAutomatique, EditsWaitingForTheAutosaveAreSavedWhenTheControllerGoes) {
  struct Cas {
    const char* nom;
    bool modifier;
    int ecrits;
  };
  for (const Cas& cas : {Cas{"pending edit", true, 1}, Cas{"nothing pending", false, 0}}) {
    SCOPED_TRACE(cas.nom);
    DisqueFactice disque;
    {
      auto c = controleurSur(disque, deuxClipsEtUnSon(), 5s);
      if (cas.modifier) c->modifier([](Projet& p) { p.nom = QStringLiteral("Dernier"); });
      c->dispose();
      // After `dispose` the change still reaches the project in memory, but no timer starts. The
      // destructor's own call to `dispose` returns at once, so "Après la fin" is never written and
      // the count stays at 1.
      c->modifier([](Projet& p) { p.nom = QStringLiteral("Après la fin"); });
    }
    laisserTourner(50ms);
    ASSERT_EQ(disque.nombre(), cas.ecrits);
    if (cas.ecrits) {
      EXPECT_EQ(Projet::depuisTexteJson(disque.ecrits.back()).nom, QStringLiteral("Dernier"));
    }
  }
}

TEST(SauvegardeAutomatique, WritesIntoTheProjectStore) {
  QTemporaryDir dossier;
  ASSERT_TRUE(dossier.isValid());
  const StockageProjets stockage(dossier.path() + QStringLiteral("/projets"));
  ControleurMontage c(deuxClipsEtUnSon(), stockage);
  c.fixerDelaiSauvegarde(20ms);
  c.modifier([](Projet& p) { p.nom = QStringLiteral("Stocké"); });
  ASSERT_TRUE(attendreQue([&] { return c.statutSauvegarde.valeur() == QStringLiteral("Enregistré"); }));
  // The outer optional tells that the load has answered, the inner one that it found a project.
  // With a single level, a missing project would look like a load still running.
  std::optional<std::optional<Projet>> relu;
  QCoro::connect(stockage.charger(QStringLiteral("m")), &c, [&](std::optional<Projet> p) { relu = std::move(p); });
  ASSERT_TRUE(attendreQue([&] { return relu.has_value(); }));
  ASSERT_TRUE(relu->has_value());
  EXPECT_EQ((*relu)->nom, QStringLiteral("Stocké"));
  EXPECT_EQ((*relu)->tousLesElements().size(), 3u);
}

// --- Merged adjustments --------------------------------------------------------------------

enum class Pas { volume, vitesse, sansCle, fin, annuler, retablir, modifier, geste };

// One sequence of steps played on a new controller, with the history expected afterwards.
struct CasFusion {
  const char* nom;
  std::vector<Pas> pas;
  int etapes;       // undo steps left at the end
  bool retablir;    // a redo is still possible at the end
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CasFusion. Failures then show the case's name instead of its raw bytes.
void PrintTo(const CasFusion& c, std::ostream* out) { *out << c.nom; }

class Fusion : public testing::TestWithParam<CasFusion> {};

TEST_P(Fusion, RunsOfOneKeyMakeOneStep) {
  DisqueFactice disque;
  auto c = controleurSur(disque, deuxClipsEtUnSon(), 5s);
  // Needed first: adjustments without a selected clip are ignored and would leave no step to
  // count.
  c->selectionner(kA);
  double v = 1;
  for (Pas pas : GetParam().pas) {
    // Every step gets a new value, so two merged adjustments still differ in what they write.
    v += 0.1;
    switch (pas) {
      case Pas::volume:
        c->reglerSelection([v](Element& e) { e.volume = v; }, QStringLiteral("volume-a"));
        break;
      case Pas::vitesse:
        c->reglerSelection([v](Element& e) { e.vitesse = v; }, QStringLiteral("vitesse-a"));
        break;
      case Pas::sansCle:
        // Without a key each call records a step. Dividing by 3 keeps the value below 1: three
        // steps give about 0.37, 0.40 and 0.43.
        c->reglerSelection([v](Element& e) { e.opacite = v / 3; });
        break;
      case Pas::fin: c->finReglage(); break;
      case Pas::annuler: c->annuler(); break;
      case Pas::retablir: c->retablir(); break;
      case Pas::modifier: c->modifier([](Projet& p) { p.nom = QStringLiteral("n"); }); break;
      case Pas::geste:
        // Opening the gesture records the state and forgets the key, so a volume change after it
        // cannot join one made before it.
        c->debutGeste();
        c->finGeste([](Projet& p) { p.element(kS)->debut += 1; });
        break;
    }
  }
  // The redo is read first because counting the steps undoes them, which would itself make a redo
  // possible.
  EXPECT_EQ(c->historique().peutRetablir(), GetParam().retablir);
  EXPECT_EQ(etapesAnnulables(*c), GetParam().etapes);
}

using P = Pas;
// A step is recorded when the key differs from the last one. For volume, vitesse, volume it
// differs each time, hence 3. After an undo, the first two volumes have made one step, the undo
// removes it and forgets the key, and the last volume records a new one: 1 step, with the redo
// gone. The generated names use the index because GoogleTest does not accept spaces in them.
INSTANTIATE_TEST_SUITE_P(
    Controleur, Fusion,
    testing::Values(
        CasFusion{"one drag of a slider", {P::volume, P::volume, P::volume, P::volume, P::volume}, 1, false},
        CasFusion{"a second drag after the end of the first", {P::volume, P::volume, P::fin, P::volume}, 2, false},
        CasFusion{"another property in between", {P::volume, P::vitesse, P::volume}, 3, false},
        CasFusion{"no key: each change a step", {P::sansCle, P::sansCle, P::sansCle}, 3, false},
        // The key does not survive an undo: the same adjustment is a new step and drops the redo.
        CasFusion{"after an undo", {P::volume, P::volume, P::annuler, P::volume}, 1, false},
        CasFusion{"after a redo", {P::volume, P::annuler, P::retablir, P::volume}, 2, false},
        CasFusion{"after a plain edit", {P::volume, P::modifier, P::volume}, 3, false},
        CasFusion{"after a gesture", {P::volume, P::geste, P::volume}, 3, false},
        CasFusion{"undo then nothing", {P::volume, P::vitesse, P::annuler}, 1, true}),
    [](const testing::TestParamInfo<CasFusion>& info) { return "cas" + std::to_string(info.index); });

// `selectionner` takes an id without looking it up, so "disparu" is accepted and announced.
// `regler` then finds no such clip and returns before it records anything.
TEST(Reglage, NothingHappensWithoutASelectedClip) {
  DisqueFactice disque;
  auto c = controleurSur(disque, deuxClipsEtUnSon(), 5s);
  QSignalSpy changes(c.get(), &ControleurMontage::change);
  c->reglerSelection([](Element& e) { e.volume = 0.2; }, QStringLiteral("volume-a"));
  c->selectionner(QStringLiteral("disparu"));
  c->reglerSelection([](Element& e) { e.volume = 0.2; }, QStringLiteral("volume-a"));
  EXPECT_FALSE(c->historique().peutAnnuler());
  EXPECT_EQ(c->statutSauvegarde.valeur(), QString());
  EXPECT_EQ(changes.count(), 1);  // the selection only
}

// --- Gestures -------------------------------------------------------------------------------

TEST(Geste, ADragIsOneStepAndOneSaveHoweverManyUpdates) {
  // One step must cover all 20 updates and the final move. The second `debutGeste` finds the
  // gesture open and records nothing.
  DisqueFactice disque;
  auto c = controleurSur(disque, deuxClipsEtUnSon(), 20ms);
  QSignalSpy changes(c.get(), &ControleurMontage::change);
  c->debutGeste();
  c->debutGeste();
  for (int i = 1; i <= 20; ++i) {
    c->pendantGeste([i](Projet& p) { p.element(kA)->duree = 4 + 0.1 * i; });
    // Undo is ignored while the drag runs: it would drop the drag's origin.
    c->annuler();
    EXPECT_TRUE(c->gesteOuvert());
  }
  // The main track follows each update.
  EXPECT_NEAR(c->projet().element(kB)->debut, 6, 1e-9);
  // One signal for each update; opening the gesture and the refused undos send none.
  EXPECT_EQ(changes.count(), 20);
  // Three times the save delay, to show that live updates never start the timer.
  laisserTourner(60ms);
  EXPECT_EQ(disque.nombre(), 0);
  EXPECT_EQ(c->statutSauvegarde.valeur(), QString());

  c->finGeste([](Projet& p) { p.element(kS)->debut = 12; });
  EXPECT_FALSE(c->gesteOuvert());
  ASSERT_TRUE(attendreQue([&] { return disque.nombre() == 1; }));
  // A single undo goes back past the final move of s and every update of a, to the state recorded
  // when the gesture opened.
  c->annuler();
  EXPECT_NEAR(c->projet().element(kA)->duree, 4, 1e-9);
  EXPECT_NEAR(c->projet().element(kS)->debut, 1, 1e-9);
  EXPECT_FALSE(c->historique().peutAnnuler());
}

// An update or an end that brings a change opens the gesture itself. An end with neither an open
// gesture nor a change returns early, hence 0 steps in that case.
TEST(Geste, NoChangeOfAGestureEscapesUndo) {
  struct Cas {
    const char* nom;
    bool debut, pendant, finAvecChangement;
    int etapes;
  };
  for (const Cas& cas : {Cas{"update without a start", false, true, false, 1},
                         Cas{"end with a change, without a start", false, false, true, 1},
                         Cas{"end alone", false, false, false, 0}, Cas{"whole gesture", true, true, true, 1}}) {
    SCOPED_TRACE(cas.nom);
    DisqueFactice disque;
    auto c = controleurSur(disque, deuxClipsEtUnSon(), 5s);
    if (cas.debut) c->debutGeste();
    if (cas.pendant) c->pendantGeste([](Projet& p) { p.element(kS)->debut = 2; });
    if (cas.finAvecChangement) c->finGeste([](Projet& p) { p.element(kS)->debut = 3; });
    else c->finGeste();
    EXPECT_FALSE(c->gesteOuvert());
    EXPECT_EQ(etapesAnnulables(*c), cas.etapes);
    // Counting the steps has undone them all, so s must be back at the 1 s it started from.
    EXPECT_NEAR(c->projet().element(kS)->debut, 1, 1e-9);
  }
}

// Live updates leave the playhead alone, even when it lies past the shortened end. The end of the
// gesture brings it from 9 back to the new duration, 5.
TEST(Geste, TheEndOfADragClampsThePlayhead) {
  DisqueFactice disque;
  auto c = controleurSur(disque, projetAvec({clipVideo(kA, 10)}), 5s);
  c->deplacerTete(9);
  c->debutGeste();
  c->pendantGeste([](Projet& p) { p.element(kA)->duree = 5; });
  c->finGeste();
  EXPECT_DOUBLE_EQ(c->tete.valeur(), 5);
  EXPECT_EQ(etapesAnnulables(*c), 1);
}

// --- Playhead ---------------------------------------------------------------------------------

TEST(Tete, StaysWithinTheProject) {
  // NaN fails the test `secondes > 0` and becomes 0, like a negative time; infinity passes it and
  // is cut to the end, 7.
  struct Cas {
    double demande;
    double attendu;
  };
  DisqueFactice disque;
  auto c = controleurSur(disque, deuxClipsEtUnSon(), 5s);  // 7 s long
  for (const Cas& cas : {Cas{3.5, 3.5}, Cas{-2, 0}, Cas{7, 7}, Cas{12, 7},
                         Cas{std::numeric_limits<double>::quiet_NaN(), 0},
                         Cas{std::numeric_limits<double>::infinity(), 7}}) {
    c->deplacerTete(cas.demande);
    EXPECT_DOUBLE_EQ(c->tete.valeur(), cas.attendu) << cas.demande;
  }
}

// Each deletion shortens the project, from 12 s to 6 and then to 0, and the playhead is lowered to
// the new end. It is only ever lowered there, so an undo that lengthens the project leaves it at
// 0.
TEST(Tete, FollowsTheProjectsEndWhenClipsGo) {
  DisqueFactice disque;
  auto c = controleurSur(disque, projetAvec({clipVideo(kA, 6), clipVideo(kB, 6)}), 5s);
  c->deplacerTete(12);
  c->selectionner(kB);
  c->supprimerSelection();
  EXPECT_DOUBLE_EQ(c->tete.valeur(), 6);
  c->selectionner(kA);
  c->supprimerSelection();
  EXPECT_DOUBLE_EQ(c->tete.valeur(), 0);
  // Undo does not move it forward again.
  c->annuler();
  EXPECT_DOUBLE_EQ(c->tete.valeur(), 0);
}

// --- Undo and the selection -------------------------------------------------------------------

TEST(Annulation, BringsADeletedClipBackButNotItsSelection) {
  // The selection is no part of the history: the deletion clears it, and the undo restores the
  // project alone.
  DisqueFactice disque;
  auto c = controleurSur(disque, deuxClipsEtUnSon(), 5s);
  c->selectionner(kB);
  c->supprimerSelection();
  EXPECT_EQ(c->selection(), std::nullopt);
  EXPECT_EQ(c->projet().element(kB), nullptr);
  c->annuler();
  ASSERT_NE(c->projet().element(kB), nullptr);
  EXPECT_EQ(c->selection(), std::nullopt);
  c->retablir();
  EXPECT_EQ(c->projet().element(kB), nullptr);
}

// The selection is kept by id and checked against the restored project. b exists before and after
// the change, while "nouveau" disappears with the undone insertion. The volume back at 1 proves
// that the undo took place.
TEST(Annulation, KeepsTheSelectionOnlyWhenItsClipIsInTheRestoredProject) {
  struct Cas {
    const char* nom;
    QString selectionne;
    bool garde;
  };
  const QString nouveau = QStringLiteral("nouveau");
  for (const Cas& cas : {Cas{"a clip of both states", kB, true}, Cas{"a clip the undone change made", nouveau, false}}) {
    SCOPED_TRACE(cas.nom);
    DisqueFactice disque;
    auto c = controleurSur(disque, deuxClipsEtUnSon(), 5s);
    c->modifier([&](Projet& p) {
      p.element(kA)->volume = 0.5;
      insererPrincipale(p, {clipVideo(nouveau, 2)});
    });
    c->selectionner(cas.selectionne);
    c->annuler();
    EXPECT_EQ(c->selection().has_value(), cas.garde);
    EXPECT_DOUBLE_EQ(volumeDe(*c, kA), 1);
  }
}

// An undo passes through `_apresModification` like any edit, so the restored name makes a second
// write.
TEST(Annulation, ARestoredStateIsSaved) {
  DisqueFactice disque;
  auto c = controleurSur(disque, deuxClipsEtUnSon(), 20ms);
  c->modifier([](Projet& p) { p.nom = QStringLiteral("Changé"); });
  ASSERT_TRUE(attendreQue([&] { return disque.nombre() == 1; }));
  c->annuler();
  ASSERT_TRUE(attendreQue([&] { return disque.nombre() == 2; }));
  EXPECT_EQ(Projet::depuisTexteJson(disque.ecrits.back()).nom, QStringLiteral("Sans titre"));
}

// --- Clip commands ----------------------------------------------------------------------------

struct CasDivision {
  const char* nom;
  double tete;
  std::optional<QString> selection;
  bool divise;
};

void PrintTo(const CasDivision& c, std::ostream* out) { *out << c.nom; }

class Division : public testing::TestWithParam<CasDivision> {};

// A refused split must leave both stacks alone. The test therefore starts with no undo step and
// one redo: a refusal keeps exactly that, while a split records one step and makes the fourth
// clip.
TEST_P(Division, SplitsInsideAClipOrLeavesNoStep) {
  const CasDivision& cas = GetParam();
  DisqueFactice disque;
  auto c = controleurSur(disque, deuxClipsEtUnSon(), 5s);
  // A redo waiting beforehand stays possible after a refusal.
  c->modifier([](Projet& p) { p.nom = QStringLiteral("x"); });
  // Leaves the renaming on the redo stack, ready to reveal a command that records a step too
  // early.
  c->annuler();
  c->selectionner(cas.selection);
  c->deplacerTete(cas.tete);
  c->messageUtilisateur.fixer(std::nullopt);
  c->diviser();
  EXPECT_EQ(c->selection(), cas.selection);
  if (cas.divise) {
    EXPECT_EQ(c->messageUtilisateur.valeur(), std::nullopt);
    EXPECT_EQ(c->projet().tousLesElements().size(), 4u);
    EXPECT_EQ(etapesAnnulables(*c), 1);
  } else {
    EXPECT_EQ(c->messageUtilisateur.valeur(),
              QStringLiteral("Placez la tête de lecture à l'intérieur d'un élément pour le diviser."));
    EXPECT_EQ(c->projet().tousLesElements().size(), 3u);
    EXPECT_FALSE(c->historique().peutAnnuler());
    EXPECT_TRUE(c->historique().peutRetablir());
  }
}

// With s selected, t = 2 lies inside 1..3 and splits s; t = 5 lies outside, so the main track's b
// is split instead. Clip bounds do not count as inside, which refuses 0, 4 and 7. The two 0.05 s
// cases lie inside b, at 4.05 and 6.95, and are refused all the same because one piece would be
// too short.
INSTANTIATE_TEST_SUITE_P(
    Controleur, Division,
    testing::Values(CasDivision{"inside the main track", 2, std::nullopt, true},
                    CasDivision{"inside the selected sound", 2, kS, true},
                    CasDivision{"selected sound missed, main clip under the playhead", 5, kS, true},
                    CasDivision{"at a clip's start", 4, std::nullopt, false},
                    CasDivision{"at a clip's start with it selected", 4, kB, false},
                    CasDivision{"at the project's end", 7, std::nullopt, false},
                    CasDivision{"0.05 s inside", 4.05, kB, false},
                    CasDivision{"0.05 s before the end", 6.95, std::nullopt, false},
                    CasDivision{"at zero", 0, std::nullopt, false}),
    [](const testing::TestParamInfo<CasDivision>& info) { return "cas" + std::to_string(info.index); });

enum class Commande { supprimer, dupliquer, diviser };

// At most one of `refuse` and `silence` is set. When neither is, the command must change the
// project and show no message.
struct CasVerrou {
  const char* nom;
  Commande commande;
  std::optional<QString> selection;
  double tete;
  bool verrouPrincipale;
  bool verrouSons;
  bool refuse;   // the lock message is shown and nothing changes
  bool silence;  // nothing changes, without a word
};

void PrintTo(const CasVerrou& c, std::ostream* out) { *out << c.nom; }

class Verrou : public testing::TestWithParam<CasVerrou> {};

// The lock that counts is that of the track acted on. At 2.5 s the playhead is inside s, so a
// locked main track does not matter; at 5 s the split falls back to the main track and its lock
// refuses. Deleting without a selection returns before any lock is looked at, so it stays silent
// even with both tracks locked.
TEST_P(Verrou, ALockedTrackRefusesItsCommands) {
  const CasVerrou& cas = GetParam();
  DisqueFactice disque;
  Projet projet = deuxClipsEtUnSon();
  projet.principale().verrouillee = cas.verrouPrincipale;
  projet.pisteDe(kS)->verrouillee = cas.verrouSons;
  // Taken before the project is moved into the controller; comparing the whole text catches a
  // change of any saved field.
  const QByteArray avant = projet.texteJson();
  auto c = controleurSur(disque, std::move(projet), 5s);
  c->selectionner(cas.selection);
  c->deplacerTete(cas.tete);
  switch (cas.commande) {
    case Commande::supprimer: c->supprimerSelection(); break;
    case Commande::dupliquer: c->dupliquerSelection(); break;
    case Commande::diviser: c->diviser(); break;
  }
  if (cas.refuse || cas.silence) {
    EXPECT_EQ(c->projet().texteJson(), avant);
    EXPECT_FALSE(c->historique().peutAnnuler());
    EXPECT_EQ(c->messageUtilisateur.valeur(),
              cas.refuse ? std::optional(ControleurMontage::kMessageVerrou) : std::nullopt);
  } else {
    EXPECT_NE(c->projet().texteJson(), avant);
    EXPECT_EQ(c->messageUtilisateur.valeur(), std::nullopt);
  }
}

// The main track holds a (0..4 s) and b (4..7 s); the sound track s (1..3 s).
INSTANTIATE_TEST_SUITE_P(
    Controleur, Verrou,
    testing::Values(
        CasVerrou{"delete on a locked track", Commande::supprimer, kA, 2.5, true, false, true, false},
        CasVerrou{"delete beside a locked track", Commande::supprimer, kS, 2.5, true, false, false, false},
        CasVerrou{"duplicate on a locked track", Commande::dupliquer, kS, 2.5, false, true, true, false},
        CasVerrou{"split the selected clip of a locked track", Commande::diviser, kS, 2.5, false, true, true, false},
        CasVerrou{"split without a selection, main track locked", Commande::diviser, std::nullopt, 2.5, true, false,
                  true, false},
        CasVerrou{"split inside a selected clip beside a locked track", Commande::diviser, kS, 2.5, true, false, false,
                  false},
        CasVerrou{"split falling back from a selection to the locked main track", Commande::diviser, kS, 5, true,
                  false, true, false},
        CasVerrou{"delete without a selection", Commande::supprimer, std::nullopt, 2.5, true, true, false, true}),
    [](const testing::TestParamInfo<CasVerrou>& info) { return "cas" + std::to_string(info.index); });

// The lock message is shown through the main track's first clip. With no clip there, `diviser`
// just returns, although the playhead lies inside s.
TEST(Verrou, SplittingAnEmptyLockedMainTrackSaysNothing) {
  DisqueFactice disque;
  Projet projet = projetAvec({}, {clipSon(kS, 1, 2)});
  projet.principale().verrouillee = true;
  auto c = controleurSur(disque, std::move(projet), 5s);
  c->deplacerTete(2);
  c->diviser();
  EXPECT_EQ(c->messageUtilisateur.valeur(), std::nullopt);
  EXPECT_EQ(c->projet().tousLesElements().size(), 1u);
  EXPECT_FALSE(c->historique().peutAnnuler());
}

TEST(Commandes, DuplicatingSelectsTheCopy) {
  DisqueFactice disque;
  auto c = controleurSur(disque, deuxClipsEtUnSon(), 5s);
  c->selectionner(kA);
  c->dupliquerSelection();
  ASSERT_TRUE(c->selection().has_value());
  EXPECT_NE(*c->selection(), kA);
  // The copy stands right after its original, before b.
  EXPECT_EQ(c->projet().principale().elements[1]->id, *c->selection());
  EXPECT_EQ(etapesAnnulables(*c), 1);
}

// A refused detach must keep the redo prepared here, while a successful one records its step and
// drops it. Detaching leaves the video in place, marked `audioDetache`, and adds a sound clip, so
// 3 clips become 4.
TEST(Commandes, DetachingSoundNeedsAClipWithSound) {
  struct Cas {
    const char* nom;
    QString selection;
    bool detache;
  };
  for (const Cas& cas : {Cas{"video with sound", kA, true}, Cas{"image", kB, false}}) {
    SCOPED_TRACE(cas.nom);
    DisqueFactice disque;
    auto c = controleurSur(disque, deuxClipsEtUnSon(), 5s);
    c->modifier([](Projet& p) { p.nom = QStringLiteral("x"); });
    c->annuler();
    c->selectionner(cas.selection);
    c->detacherAudioSelection();
    EXPECT_EQ(c->selection(), cas.selection);
    if (cas.detache) {
      EXPECT_TRUE(c->projet().element(kA)->audioDetache);
      EXPECT_EQ(c->projet().tousLesElements().size(), 4u);
      EXPECT_FALSE(c->historique().peutRetablir());
      EXPECT_EQ(etapesAnnulables(*c), 1);
    } else {
      EXPECT_EQ(c->messageUtilisateur.valeur(), QStringLiteral("Ce clip n'a pas de son à détacher."));
      EXPECT_FALSE(c->historique().peutAnnuler());
      EXPECT_TRUE(c->historique().peutRetablir());
      // This status comes from the renaming and its undo, still waiting for the 5 s autosave; the
      // refused command did not set it.
      EXPECT_EQ(c->statutSauvegarde.valeur(), QStringLiteral("Modifications non enregistrées"));
    }
  }
}

TEST(Commandes, ATransitionIsOneStepWithItsLengthBounded) {
  DisqueFactice disque;
  auto c = controleurSur(disque, deuxClipsEtUnSon(), 5s);
  c->poserTransitionClip(kB, TypeTransition::enchaine, 9);
  EXPECT_EQ(c->projet().element(kB)->transition, TypeTransition::enchaine);
  // The 9 s asked for are stored as 5, although the clips last only 4 s and 3 s: the stored length
  // is bounded, but not by the clips.
  EXPECT_DOUBLE_EQ(c->projet().element(kB)->dureeTransition, 5);
  EXPECT_EQ(etapesAnnulables(*c), 1);
}

// --- View state -------------------------------------------------------------------------------

TEST(EtatDesVues, RepeatedRequestsForOneSettingAreHeardEachTime) {
  // An Observable ignores a value equal to its own. The counter turns the two requests into
  // {volume, 1} and {volume, 2}, which differ, so both are heard.
  DisqueFactice disque;
  auto c = controleurSur(disque, deuxClipsEtUnSon(), 5s);
  QSignalSpy demandes(&c->demandeReglage, &SignalObservable::change);
  c->ouvrirReglage(QStringLiteral("volume"));
  c->ouvrirReglage(QStringLiteral("volume"));
  EXPECT_EQ(demandes.count(), 2);
  EXPECT_EQ(c->demandeReglage.valeur(), (DemandeReglage{QStringLiteral("volume"), 2}));
}

TEST(EtatDesVues, ObservablesSpeakOnlyOfChanges) {
  DisqueFactice disque;
  auto c = controleurSur(disque, deuxClipsEtUnSon(), 5s);
  QSignalSpy tete(&c->tete, &SignalObservable::change);
  QSignalSpy changes(c.get(), &ControleurMontage::change);
  c->deplacerTete(2);
  c->deplacerTete(2);
  c->selectionner(kA);
  c->selectionner(kA);
  c->basculerAimantation();
  EXPECT_EQ(tete.count(), 1);
  // One signal for the selection and one for the snapping switch. Moving the playhead speaks only
  // through `tete`, and selecting the same clip again says nothing.
  EXPECT_EQ(changes.count(), 2);
  EXPECT_FALSE(c->aimantation());
  EXPECT_EQ(c->elementSelectionne()->id, kA);
  EXPECT_FALSE(c->verrouille(kA));
  // No track holds this id, and the answer is then false rather than an error.
  EXPECT_FALSE(c->verrouille(QStringLiteral("inconnu")));
}

}  // namespace
