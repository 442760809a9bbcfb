#include <app/editeur/lecture/moteur_lecture.h>

#include <app/editeur/modele/edition.h>
#include "faux_lecteurs.h"

#include <QCoreApplication>
#include <QSet>

#include <gtest/gtest.h>

namespace {

void laisserPasser() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

QSet<QString> ensemble(const QStringList& l) { return QSet<QString>(l.begin(), l.end()); }

// The sound "s" on /f/musique.mp3.
Element musique(double duree, double dureeSource) {
  Element s;
  s.id = "s";
  s.type = TypeElement::audio;
  s.source = "/f/musique.mp3";
  s.duree = duree;
  s.dureeSource = dureeSource;
  return s;
}

// Main track: a (0..2) and b (2..4) cut from one file, c (4..6) from another; an overlay video
// from 5 to 6; a sound from 3 to 5.
Projet projetMixte() {
  Projet projet = projetAvec({video("a", "/f/un.mp4", 2), video("b", "/f/un.mp4", 2, 2), video("c", "/f/deux.mp4", 2)});
  Piste& dessus = ajouterPiste(projet, TypePiste::superposition);
  Element o = video("o", "/f/dessus.mp4", 1);
  ajouterSecondaire(projet, o, 5);
  (void)dessus;
  Piste& sons = ajouterPiste(projet, TypePiste::audio);
  Element s = musique(2, 0.5);
  s.boucle = true;
  s.volume = 1.5;
  (void)sons;
  ajouterSecondaire(projet, s, 3);
  return projet;
}

struct Moteur {
  BancLecture banc;
  std::unique_ptr<ControleurMontage> c;
  std::unique_ptr<MoteurLecture> moteur;

  explicit Moteur(Projet projet) : c(controleurDe(std::move(projet))) {
    moteur = std::make_unique<MoteurLecture>(*c, banc.environnement());
    laisserPasser();
  }
  // Players made so far and from now on are heard when the test says.
  void entendusSurOrdre() {
    banc.fabrique->departAuto = false;
    for (FauxLecteurVideo* l : banc.fabrique->videos) {
      if (l) l->departAuto = false;
    }
    for (FauxLecteurSon* l : banc.fabrique->sons) {
      if (l) l->departAuto = false;
    }
  }
};

TEST(MoteurLecture, LesLecteursTenusSuiventLaTeteAvecLePrechargementAvantUneCoupe) {
  struct Cas {
    double t;
    QStringList videos;
    QStringList sons;
  };
  const std::vector<Cas> cas = {
      // b shares a's player, so nothing more is preloaded.
      {0.5, {"p:/f/un.mp4"}, {}},
      // Before the cut to c its player is made; the sound one second ahead of its start.
      {2.5, {"p:/f/un.mp4", "p:/f/deux.mp4"}, {"s"}},
      // After the cut a's player goes; the overlay is made one second before it shows.
      {4.5, {"p:/f/deux.mp4", "o:o"}, {"s"}},
      // At the very end the last clip stays on screen; the sound has ended.
      {6.0, {"p:/f/deux.mp4"}, {}},
  };
  Moteur m(projetMixte());
  for (const Cas& k : cas) {
    m.c->deplacerTete(k.t);
    laisserPasser();
    EXPECT_EQ(ensemble(m.moteur->clesVideos()), ensemble(k.videos)) << "t = " << k.t;
    EXPECT_EQ(ensemble(m.moteur->sonsTenus()), ensemble(k.sons)) << "t = " << k.t;
  }
}

TEST(MoteurLecture, UnLecteurQuitteEstDetruitApresLeTourSuivantSansPlusRienDire) {
  Moteur m(projetMixte());
  m.c->deplacerTete(0.5);
  QPointer<FauxLecteurVideo> un = m.banc.fabrique->videoSur("/f/un.mp4");
  ASSERT_TRUE(un);
  const int revision = m.moteur->revision();
  m.c->deplacerTete(4.5);
  EXPECT_GT(m.moteur->revision(), revision);
  EXPECT_EQ(m.moteur->video("p:/f/un.mp4"), nullptr);
  // Still alive until the views have been repainted, but already cut off from the engine.
  ASSERT_TRUE(un);
  const QStringList avant = m.moteur->clesVideos();
  un->repondre(false);
  EXPECT_EQ(m.moteur->clesVideos(), avant);
  laisserPasser();
  EXPECT_FALSE(un);
}

TEST(MoteurLecture, DeuxClipsDUnFichierEnFonduOntChacunLeurLecteur) {
  Element b = video("b", "/f/un.mp4", 2, 5);
  b.transition = TypeTransition::enchaine;
  b.dureeTransition = 0.5;
  Moteur m(projetAvec({video("a", "/f/un.mp4", 2), b}));
  const Element& second = *m.c->projet().principale().elements[1];
  ASSERT_NEAR(second.debut, 1.5, 1e-9);
  m.c->deplacerTete(1.75);
  laisserPasser();
  EXPECT_EQ(ensemble(m.moteur->clesVideos()), ensemble({"p:/f/un.mp4", "q:/f/un.mp4"}));
  EXPECT_EQ(m.moteur->clePrincipal(second), "q:/f/un.mp4");
  EXPECT_NE(m.moteur->video("q:/f/un.mp4"), nullptr);
}

TEST(MoteurLecture, UnRecalageEnLectureNeVientQuAuDelaDeLaDeriveEtDuDelai) {
  struct Cas {
    double derive;
    std::int64_t depuisMs;
    bool recherche;
  };
  const std::vector<Cas> cas = {
      {0.39, 5000, false},
      {0.41, 5000, true},
      {-0.41, 5000, true},
      {0.41, 1199, false},
      {0.41, 1201, true},
  };
  for (const Cas& k : cas) {
    Moteur m(projetAvec({video("a", "/f/un.mp4", 10)}));
    m.c->deplacerTete(1);
    m.moteur->lire();
    FauxLecteurVideo* l = m.banc.fabrique->videoSur("/f/un.mp4");
    ASSERT_TRUE(l && l->joue);
    l->finirRecherches();
    const qsizetype recherches = l->recherches.size();
    m.banc.maintenant += k.depuisMs;
    l->pos = 1 + k.derive;
    m.c->deplacerTete(1);  // the same place: only the project's change synchronises
    emit m.c->change();
    EXPECT_EQ(l->recherches.size() > recherches, k.recherche) << k.derive << " s after " << k.depuisMs << " ms";
  }
}

// While playing, a clip's sound heard more than 40 ms from its own picture is placed again on the
// picture; a sound alone, more than 0.4 s from the playhead, on the playhead (round its 2 s file,
// as it loops). A start not heard yet is left alone.
TEST(MoteurLecture, UnSonEntenduLoinDeSonImageOuDeLaTeteEstReplace) {
  struct Cas {
    const char* nom;
    bool seul;  // a sound alone, looped over its 0.5 s file; otherwise the clip's own sound
    double ecart;  // of the sound heard from its picture, or from the playhead
    bool entendu;
    bool replace;
  };
  const Cas cas[] = {
      {"clip, 30 ms", false, 0.03, true, false},   {"clip, 50 ms ahead", false, 0.05, true, true},
      {"clip, 50 ms behind", false, -0.05, true, true}, {"clip, start not heard", false, 0.2, false, false},
      {"alone, 0.3 s", true, 0.3, true, false},     {"alone, 0.45 s", true, 0.45, true, true},
      {"alone, a turn of its file off", true, 2, true, false},
  };
  for (const Cas& k : cas) {
    Projet projet = projetAvec({video("a", "/f/un.mp4", 10)});
    ajouterPiste(projet, TypePiste::audio);
    Element s = musique(10, 2);
    s.boucle = true;
    ajouterSecondaire(projet, s, 0);
    Moteur m(std::move(projet));
    if (!k.entendu) m.entendusSurOrdre();
    m.c->deplacerTete(1);
    m.moteur->lire();
    FauxLecteurVideo* v = m.banc.fabrique->videoSur("/f/un.mp4");
    FauxLecteurSon* seul = m.banc.fabrique->sons.empty() ? nullptr : m.banc.fabrique->sons.front().data();
    ASSERT_TRUE(v && v->joue && seul) << k.nom;
    v->finirRecherches();
    v->pos = 1.2;
    if (k.seul) {
      seul->son = 1 + k.ecart;
    } else {
      v->son = v->pos + k.ecart;
    }
    emit m.c->change();
    const QList<double>& recalages = k.seul ? seul->recalages : v->recalages;
    ASSERT_EQ(recalages.size(), k.replace ? 1 : 0) << k.nom;
    if (k.replace) {
      EXPECT_NEAR(recalages.front(), k.seul ? 1 : 1.2, 1e-9) << k.nom;
    }
  }
}

TEST(MoteurLecture, UnLecteurArreteNeBougeQuAuDelaDeQuinzeMillisecondes) {
  struct Cas {
    double ecart;
    bool recherche;
  };
  for (const Cas& k : std::vector<Cas>{{0.014, false}, {0.016, true}}) {
    Moteur m(projetAvec({video("a", "/f/un.mp4", 10)}));
    FauxLecteurVideo* l = m.banc.fabrique->videoSur("/f/un.mp4");
    ASSERT_TRUE(l);
    // The first placing: a little past the target, then the target once that seek is done.
    EXPECT_EQ(l->recherches, QList<std::int64_t>({50'000}));
    l->finirRecherche();
    EXPECT_EQ(l->recherches, QList<std::int64_t>({50'000, 0}));
    l->finirRecherche();
    l->pos = k.ecart;
    emit m.c->change();
    EXPECT_EQ(l->recherches.size() == 3, k.recherche) << k.ecart;
  }
}

// A player opens on its file's first picture: at a playhead on it, Space starts it at once rather
// than after two seeks.
TEST(MoteurLecture, UnLecteurOuvertSurLImageDeSaPlaceNeCherchePas) {
  struct Cas {
    double tete;
    QList<std::int64_t> recherches;
  };
  for (const Cas& k : std::vector<Cas>{{0, {}}, {2, {2'050'000}}}) {
    BancLecture banc;
    banc.fabrique->instant = 0;
    auto c = controleurDe(projetAvec({video("a", "/f/un.mp4", 10)}));
    c->deplacerTete(k.tete);
    MoteurLecture moteur(*c, banc.environnement());
    laisserPasser();
    ASSERT_TRUE(banc.fabrique->videoSur("/f/un.mp4"));
    EXPECT_EQ(banc.fabrique->videoSur("/f/un.mp4")->recherches, k.recherches) << k.tete;
  }
}

TEST(MoteurLecture, LesRecherchesDemandeesPendantUneAutreSeReduisentALaDerniere) {
  Moteur m(projetAvec({video("a", "/f/un.mp4", 10)}));
  FauxLecteurVideo* l = m.banc.fabrique->videoSur("/f/un.mp4");
  l->finirRecherche();
  l->finirRecherche();
  l->recherches.clear();
  m.c->deplacerTete(2);
  for (double t : {3.0, 4.0, 5.0}) m.c->deplacerTete(t);
  EXPECT_EQ(l->recherches, QList<std::int64_t>({2'000'000}));
  l->finirRecherche();
  EXPECT_EQ(l->recherches, QList<std::int64_t>({2'000'000, 5'000'000}));
}

TEST(MoteurLecture, LectureDuDebutALaFin) {
  // Nothing to play.
  {
    Moteur m(Projet(QStringLiteral("vide")));
    m.moteur->lire();
    EXPECT_FALSE(m.c->enLecture.valeur());
  }
  Moteur m(projetAvec({video("a", "/f/un.mp4", 1)}));
  m.c->deplacerTete(0.96);
  m.moteur->lire();
  EXPECT_TRUE(m.c->enLecture.valeur());
  EXPECT_EQ(m.c->tete.valeur(), 0) << "within 0.05 s of the end, playback starts again from 0";
  m.banc.tic(0);
  m.banc.tic(500);
  EXPECT_NEAR(m.c->tete.valeur(), 0.5, 1e-9);
  m.banc.tic(600);
  EXPECT_EQ(m.c->tete.valeur(), 1.0);
  EXPECT_FALSE(m.c->enLecture.valeur());
  EXPECT_FALSE(m.banc.cadenceur->actif());
  EXPECT_NE(m.moteur->video("p:/f/un.mp4"), nullptr) << "the last clip stays on screen";
}

// A clip's sound stops at its cut in the file, or at the end of the clips that go on from there in
// the same file; the mix runs ahead of what is heard and would play past the cut otherwise.
TEST(MoteurLecture, LeSonDUnClipSArreteASaSortieOuAuBoutDeSaSuite) {
  Projet projet = projetAvec({video("a", "/f/un.mp4", 2, 1), video("b", "/f/un.mp4", 2, 3), video("c", "/f/un.mp4", 1, 9),
                            video("d", "/f/deux.mp4", 2, 0.5)});
  Moteur m(std::move(projet));
  m.c->deplacerTete(1);
  laisserPasser();
  EXPECT_EQ(m.banc.fabrique->videoSur("/f/un.mp4")->finSon, 5) << "a goes on into b";
  m.c->deplacerTete(4.5);
  laisserPasser();
  EXPECT_EQ(m.banc.fabrique->videoSur("/f/un.mp4")->finSon, 10) << "c starts elsewhere in the file";
  EXPECT_EQ(m.banc.fabrique->videoSur("/f/deux.mp4")->finSon, 2.5) << "the next clip, waiting";
  // A sound of its own (a detached one) stops at its out point too; a looped one goes round.
  for (const bool boucle : {false, true}) {
    Projet avecSon = projetAvec({video("a", "/f/un.mp4", 4)});
    Element son = musique(2, 6);
    son.entree = 1;
    son.boucle = boucle;
    ajouterSecondaire(avecSon, son, 0);
    Moteur n(std::move(avecSon));
    n.c->deplacerTete(0.5);
    laisserPasser();
    ASSERT_TRUE(n.banc.fabrique->sonSur("/f/musique.mp3"));
    EXPECT_EQ(n.banc.fabrique->sonSur("/f/musique.mp3")->finSon, boucle ? std::nullopt : std::optional(3.0)) << boucle;
  }
}

// Music longer than the main track: past its end, the last clip stops on its last picture rather
// than playing on into the rest of its file, picture and sound.
TEST(MoteurLecture, ApresLaPistePrincipaleSonDernierClipSArreteSurSaFin) {
  Projet projet = projetAvec({video("a", "/f/un.mp4", 2, 1)});
  ajouterSecondaire(projet, musique(4, 4), 0);
  Moteur m(std::move(projet));
  m.c->deplacerTete(1.9);
  m.moteur->lire();
  FauxLecteurVideo* l = m.banc.fabrique->videoSur("/f/un.mp4");
  ASSERT_TRUE(l);
  l->finirRecherches();
  m.banc.tic(0);
  m.banc.tic(50);
  EXPECT_TRUE(l->joue);
  m.banc.tic(300);  // 2.2 s
  EXPECT_TRUE(m.c->enLecture.valeur());
  EXPECT_TRUE(m.banc.fabrique->sonSur("/f/musique.mp3")->joue);
  EXPECT_FALSE(l->joue);
  l->finirRecherches();
  EXPECT_EQ(l->recherches.back(), 3'000'000) << "its out point in the file";
}

TEST(MoteurLecture, DeplacerLaTetePendantLaLectureContinueDeLaNouvellePlace) {
  Moteur m(projetAvec({video("a", "/f/un.mp4", 10)}));
  m.moteur->lire();
  FauxLecteurVideo* l = m.banc.fabrique->videoSur("/f/un.mp4");
  l->finirRecherches();
  m.c->deplacerTete(6);
  EXPECT_TRUE(m.c->enLecture.valeur());
  EXPECT_TRUE(l->joue);
  EXPECT_EQ(l->recherches.back(), 6'000'000);
}

TEST(MoteurLecture, UnLecteurDemarreEnAvanceDeSonDelaiPourSortirALHeure) {
  // Players that take 0.2 s to be heard: each still ahead of the playhead starts that early, from
  // where the playhead will be; one due at the playhead starts from its place, the playhead
  // waiting for it.
  struct Cas {
    double t;
    const char* fichier;
    bool video;
    bool demarre;
    std::int64_t place;  // of its last seek, in microseconds
  };
  const std::vector<Cas> cas = {
      {1.0, "/f/un.mp4", true, true, 1'000'000},
      {3.85, "/f/deux.mp4", true, true, 50'000},
      {3.75, "/f/deux.mp4", true, false, 0},
      {2.85, "/f/musique.mp3", false, true, 50'000},
      {2.75, "/f/musique.mp3", false, false, 0},
  };
  for (const Cas& k : cas) {
    Moteur m(projetMixte());
    m.banc.fabrique->delai = 0.2;
    for (FauxLecteurVideo* l : m.banc.fabrique->videos) l->delai = 0.2;
    m.c->deplacerTete(k.t - 1);
    laisserPasser();
    m.c->deplacerTete(k.t);
    for (FauxLecteurVideo* l : {m.banc.fabrique->videoSur("/f/un.mp4"), m.banc.fabrique->videoSur("/f/deux.mp4")}) {
      if (l) l->finirRecherches();
    }
    m.moteur->lire();
    if (k.video) {
      FauxLecteurVideo* l = m.banc.fabrique->videoSur(k.fichier);
      ASSERT_TRUE(l) << k.t;
      l->finirRecherches();
      EXPECT_EQ(l->joue, k.demarre) << k.fichier << " at " << k.t;
      if (k.demarre) {
        EXPECT_EQ(l->recherches.back(), k.place) << k.fichier << " at " << k.t;
      }
    } else {
      FauxLecteurSon* l = m.banc.fabrique->sonSur(k.fichier);
      ASSERT_TRUE(l) << k.t;
      EXPECT_EQ(l->joue, k.demarre) << k.fichier << " at " << k.t;
      if (k.demarre) {
        EXPECT_EQ(l->recherches.back(), k.place) << k.fichier << " at " << k.t;
      }
    }
  }
}

// Starts ahead are looked at once a tick: the next clip, due 0.2 s ahead of its cut at 4 s,
// starts at the last tick before 3.8 s rather than at the first one after. Started, it goes on
// when its start turns out shorter than it said: paused again, its seek back held the cut.
TEST(MoteurLecture, UnDepartDuAvantLeTicSuivantSeFaitDesMaintenant) {
  Moteur m(projetMixte());
  m.banc.fabrique->delai = 0.2;
  m.c->deplacerTete(3.7);
  laisserPasser();
  m.moteur->lire();
  m.banc.tic(0);
  FauxLecteurVideo* suivant = m.banc.fabrique->videoSur("/f/deux.mp4");
  ASSERT_TRUE(suivant);
  suivant->delai = 0.2;
  suivant->finirRecherches();
  for (int i = 0; i < 5; ++i) m.banc.tic(16);
  EXPECT_NEAR(m.c->tete.valeur(), 3.78, 1e-9);
  EXPECT_FALSE(suivant->joue);
  m.banc.tic(16);  // 3.796: the next tick would be past 3.8
  EXPECT_TRUE(suivant->joue);
  suivant->delai = 0.03;
  const auto recherches = suivant->recherches.size();
  m.banc.tic(16);
  EXPECT_TRUE(suivant->joue);
  EXPECT_EQ(suivant->recherches.size(), recherches);
}

// The next main clip waits at its first picture while the playhead comes, whether it was made
// before the start or during playback: at the cut it starts where it stands, without the seek
// that held its first sound back.
TEST(MoteurLecture, LeClipSuivantAttendASaPremiereImageEtDemarreSansRecherche) {
  for (const bool faitEnLecture : {false, true}) {
    Moteur m(projetMixte());
    m.c->deplacerTete(faitEnLecture ? 1.5 : 3.0);
    laisserPasser();
    m.moteur->lire();
    laisserPasser();
    if (faitEnLecture) {
      EXPECT_EQ(m.banc.fabrique->videoSur("/f/deux.mp4"), nullptr);
      m.banc.tic(0);
      m.banc.tic(1500);  // into b, the cut to c ahead
    }
    FauxLecteurVideo* suivant = m.banc.fabrique->videoSur("/f/deux.mp4");
    ASSERT_TRUE(suivant) << faitEnLecture;
    suivant->finirRecherches();
    EXPECT_FALSE(suivant->joue) << faitEnLecture;
    ASSERT_FALSE(suivant->recherches.isEmpty()) << faitEnLecture;
    EXPECT_EQ(suivant->recherches.back(), 0) << faitEnLecture;
    const qsizetype recherches = suivant->recherches.size();

    if (faitEnLecture) m.banc.tic(1000);  // on the cut
    else m.c->deplacerTete(4.0);
    laisserPasser();
    EXPECT_TRUE(suivant->joue) << faitEnLecture;
    EXPECT_EQ(suivant->recherches.size(), recherches) << faitEnLecture;
  }
}

// A clip cut from elsewhere in the file of the clip before it gets a player of its own, waiting at
// its first picture, which plays it from its cut on; the one that played the clip before stops
// there and waits at the first picture of the clip after, from that file again.
TEST(MoteurLecture, LeClipSuivantDUnMemeFichierPrisAilleursALeSienDejaPret) {
  Moteur m(projetAvec({video("a", "/f/un.mp4", 2), video("b", "/f/un.mp4", 2, 5), video("c", "/f/un.mp4", 2, 1)}));
  const auto lecteur = [&](const char* cle) { return qobject_cast<FauxLecteurVideo*>(m.moteur->video(cle)); };
  m.c->deplacerTete(1.5);
  m.moteur->lire();
  laisserPasser();
  FauxLecteurVideo* deB = lecteur("q:/f/un.mp4");
  ASSERT_TRUE(deB);
  deB->finirRecherches();
  EXPECT_FALSE(deB->joue);
  EXPECT_EQ(deB->recherches.back(), 5'000'000);
  EXPECT_EQ(deB->finSon, 7);
  const qsizetype recherches = deB->recherches.size();

  m.banc.tic(0);
  m.banc.tic(500);  // on the cut
  laisserPasser();
  EXPECT_EQ(m.moteur->clePrincipal(*m.c->projet().principale().elements[1]), "q:/f/un.mp4");
  EXPECT_EQ(lecteur("q:/f/un.mp4"), deB);
  EXPECT_TRUE(deB->joue);
  EXPECT_EQ(deB->recherches.size(), recherches);
  FauxLecteurVideo* deC = lecteur("p:/f/un.mp4");
  ASSERT_TRUE(deC);
  deC->finirRecherches();
  EXPECT_EQ(deC->recherches.back(), 1'000'000);
  EXPECT_FALSE(deC->joue);
}

// a (one file), b (another), c (the first again): at the cut to b, a's player is to wait at c's
// first picture; still playing, it played a's file on under b.
TEST(MoteurLecture, ALaCoupeLeLecteurDuClipFiniSArretePourLeClipSuivantDeSonFichier) {
  Moteur m(projetAvec({video("a", "/f/un.mp4", 2), video("b", "/f/deux.mp4", 2), video("c", "/f/un.mp4", 2, 4)}));
  m.c->deplacerTete(1.5);
  m.moteur->lire();
  laisserPasser();
  FauxLecteurVideo* un = m.banc.fabrique->videoSur("/f/un.mp4");
  ASSERT_TRUE(un);
  m.banc.tic(0);
  m.banc.tic(600);  // into b
  laisserPasser();
  EXPECT_EQ(m.banc.fabrique->videoSur("/f/un.mp4"), un);
  EXPECT_FALSE(un->joue);
  un->finirRecherches();
  EXPECT_EQ(un->recherches.back(), 4'000'000);
}

// The playhead stands at its place from the start until every player due there is heard: the
// main clip's, an overlay's and a sound's, or a player still opening; at a cut it waits for the
// next clip's player unless that one was heard ahead of it; after kAttenteDepartMs it goes on.
// A player still opening when the play starts is told that a start waits for it, so that it cuts
// short what it does ahead; one not due, or a play not started, leaves it to its own pace.
TEST(MoteurLecture, UnLecteurPasPretQuandLaLectureCommenceEstPresse) {
  BancLecture banc;
  banc.fabrique->pretAuto = false;
  auto c = controleurDe(projetMixte());
  c->deplacerTete(1.0);
  MoteurLecture moteur(*c, banc.environnement());
  laisserPasser();
  FauxLecteurVideo* un = banc.fabrique->videoSur("/f/un.mp4");
  ASSERT_NE(un, nullptr);
  EXPECT_EQ(un->presses, 0) << "paused, nothing waits for it";
  moteur.lire();
  banc.tic(0);
  EXPECT_GT(un->presses, 0);
  if (FauxLecteurVideo* deux = banc.fabrique->videoSur("/f/deux.mp4")) {
    EXPECT_EQ(deux->presses, 0) << "the next clip's player is not due before its cut";
  }
  un->repondre(true);
  const int avant = un->presses;
  banc.tic(16);
  EXPECT_EQ(un->presses, avant) << "a ready player is started, not pressed";
  EXPECT_TRUE(un->joue);
}

TEST(MoteurLecture, LaTeteAttendQueLesLecteursDusSoientEntendus) {
  struct Cas {
    const char* nom;
    double t;
    // Which players are heard, in turn, before the playhead moves.
    std::vector<QString> fichiers;
    bool pretAuto = true;
  };
  const std::vector<Cas> cas = {
      {"main clip", 1.0, {"/f/un.mp4"}},
      {"main clip and sound", 3.5, {"/f/un.mp4", "/f/musique.mp3"}},
      {"sound and main clip", 3.5, {"/f/musique.mp3", "/f/un.mp4"}},
      {"overlay", 5.2, {"/f/deux.mp4", "/f/dessus.mp4"}},
      {"player still opening", 1.0, {"/f/un.mp4"}, false},
      {"player still opening under music", 4.5, {"/f/deux.mp4", "/f/musique.mp3"}, false},
  };
  for (const Cas& k : cas) {
    Moteur m(projetMixte());
    m.entendusSurOrdre();
    m.banc.fabrique->pretAuto = k.pretAuto;
    m.c->deplacerTete(k.t);
    laisserPasser();
    m.moteur->lire();
    m.banc.tic(0);
    if (!k.pretAuto) {
      m.banc.tic(300);
      EXPECT_EQ(m.c->tete.valeur(), k.t) << k.nom << ": the playhead waits for a player not ready";
      if (FauxLecteurSon* s = m.banc.fabrique->sonSur("/f/musique.mp3")) {
        EXPECT_FALSE(s->joue) << k.nom << ": the music waits for the picture's player to open";
      }
      FauxLecteurVideo* l = m.banc.fabrique->videoSur(k.fichiers.front());
      ASSERT_TRUE(l) << k.nom;
      l->repondre(true);
      l->finirRecherches();
      EXPECT_TRUE(l->joue) << k.nom;
    }
    for (const QString& fichier : k.fichiers) {
      EXPECT_TRUE(m.moteur->enAttenteDesLecteurs()) << k.nom << " before " << fichier.toStdString();
      m.banc.tic(100);
      EXPECT_EQ(m.c->tete.valeur(), k.t) << k.nom << " before " << fichier.toStdString();
      if (FauxLecteurVideo* v = m.banc.fabrique->videoSur(fichier)) {
        v->finirRecherches();
        v->entendu();
      } else if (FauxLecteurSon* s = m.banc.fabrique->sonSur(fichier)) {
        s->entendu();
      } else {
        ADD_FAILURE() << k.nom << ": no player on " << fichier.toStdString();
      }
    }
    EXPECT_FALSE(m.moteur->enAttenteDesLecteurs()) << k.nom;
    // The first tick after only marks the time: never a step taken from before the sound came.
    m.banc.tic(100);
    EXPECT_EQ(m.c->tete.valeur(), k.t) << k.nom;
    m.banc.tic(16);
    EXPECT_NEAR(m.c->tete.valeur(), k.t + 0.016, 1e-9) << k.nom;
  }
}

TEST(MoteurLecture, ALaCoupeLaTeteNAttendQueLeClipSuivantPasEncoreEntendu) {
  for (const bool entenduAvant : {true, false}) {
    Moteur m(projetMixte());
    m.entendusSurOrdre();
    m.banc.fabrique->delai = 0.2;
    m.c->deplacerTete(3.5);
    laisserPasser();
    for (FauxLecteurVideo* l : m.banc.fabrique->videos) {
      if (l) l->finirRecherches();
    }
    m.moteur->lire();
    m.banc.fabrique->videoSur("/f/un.mp4")->entendu();
    m.banc.fabrique->sonSur("/f/musique.mp3")->entendu();
    m.banc.tic(0);
    m.banc.tic(16);
    m.banc.tic(300);  // 3.8 s: the next clip is started 0.2 s ahead of its cut
    FauxLecteurVideo* suivant = m.banc.fabrique->videoSur("/f/deux.mp4");
    ASSERT_TRUE(suivant && suivant->joue) << entenduAvant;
    if (entenduAvant) suivant->entendu();
    m.banc.tic(250);  // past the cut
    const double coupe = m.c->tete.valeur();
    EXPECT_NEAR(coupe, 4.066, 1e-6) << entenduAvant;
    m.banc.tic(50);
    EXPECT_EQ(m.moteur->enAttenteDesLecteurs(), !entenduAvant);
    EXPECT_EQ(m.c->tete.valeur() > coupe, entenduAvant) << entenduAvant;
  }
}

TEST(MoteurLecture, UnLecteurJamaisEntenduNeRetientLaTeteQueLeTempsPermis) {
  Moteur m(projetAvec({video("a", "/f/un.mp4", 10)}));
  m.entendusSurOrdre();
  m.c->deplacerTete(1);
  m.moteur->lire();
  m.banc.tic(0);
  m.banc.tic(MoteurLecture::kAttenteDepartMs - 20);
  EXPECT_EQ(m.c->tete.valeur(), 1.0);
  m.banc.tic(40);
  EXPECT_FALSE(m.moteur->enAttenteDesLecteurs());
  m.banc.tic(16);
  EXPECT_NEAR(m.c->tete.valeur(), 1.016, 1e-9);
  // A later report changes nothing, nor does a player heard late once the wait is over.
  m.banc.fabrique->videoSur("/f/un.mp4")->entendu();
  m.banc.tic(16);
  EXPECT_NEAR(m.c->tete.valeur(), 1.032, 1e-9);
}

TEST(MoteurLecture, UnSonEnBoucleCommenceModuloSaLongueurEtNeDepassePasLeVolumeUn) {
  Moteur m(projetMixte());
  m.c->deplacerTete(3.7);
  m.moteur->lire();
  FauxLecteurSon* s = m.banc.fabrique->sonSur("/f/musique.mp3");
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->boucle);
  EXPECT_TRUE(s->joue);
  ASSERT_FALSE(s->recherches.isEmpty());
  EXPECT_EQ(s->recherches.back(), 200'000);  // 0.7 s into a 0.5 s loop
  ASSERT_FALSE(s->volumes.isEmpty());
  EXPECT_EQ(s->volumes.back(), 1.0);
  m.moteur->pause();
  EXPECT_FALSE(s->joue);
}

TEST(MoteurLecture, UnFichierQuiNeSOuvrePasEstEnEchec) {
  BancLecture banc;
  banc.fabrique->pretAuto = false;
  auto c = controleurDe(projetAvec({video("a", "/f/casse.mp4", 2)}));
  MoteurLecture moteur(*c, banc.environnement());
  laisserPasser();
  FauxLecteurVideo* l = banc.fabrique->videoSur("/f/casse.mp4");
  ASSERT_TRUE(l);
  const int revision = moteur.revision();
  l->repondre(false);
  EXPECT_TRUE(moteur.videoEnEchec("p:/f/casse.mp4"));
  EXPECT_EQ(moteur.video("p:/f/casse.mp4"), nullptr);
  EXPECT_EQ(moteur.revision(), revision + 1);
  EXPECT_FALSE(moteur.videoEnEchec("p:/f/autre.mp4"));
}

TEST(MoteurLecture, ApresLiberationRienNeBouge) {
  BancLecture banc;
  banc.fabrique->pretAuto = false;
  auto c = controleurDe(projetAvec({video("a", "/f/un.mp4", 2)}));
  MoteurLecture moteur(*c, banc.environnement());
  laisserPasser();
  QPointer<FauxLecteurVideo> l = banc.fabrique->videoSur("/f/un.mp4");
  ASSERT_TRUE(l);
  moteur.liberer();
  EXPECT_FALSE(l) << "players go with the engine's release";
  moteur.lire();
  EXPECT_FALSE(c->enLecture.valeur());
  c->deplacerTete(1);
  emit c->change();
  EXPECT_TRUE(moteur.clesVideos().isEmpty());
  EXPECT_EQ(moteur.revision(), 0);
}

}  // namespace
