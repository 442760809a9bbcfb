/*
 * Compares the timeline's menus as data, without opening any menu. Small projects are built in
 * memory, the entries for a clip, a track or a transition are requested, and the result is
 * flattened to strings so that one list comparison covers order, dividers, enabled state and
 * ticks. The clip menu runs from a parameter table, while the other tests change one project or
 * element step by step, so their expectations depend on the statements before them. Track
 * numbering, duration texts and badge tooltips are checked at the end.
 */
#include <gtest/gtest.h>

#include <app/editeur/modele/edition.h>
#include <app/editeur/timeline/menus_timeline.h>

namespace {

// Text clips get no source. The others derive theirs from the id, so two clips of one project
// never share a path by accident.
Element clip(const char* id, TypeElement type, double duree = 4) {
  Element e;
  e.id = QString::fromLatin1(id);
  e.type = type;
  e.duree = duree;
  if (type != TypeElement::texte) e.source = QStringLiteral("/v/") + e.id;
  return e;
}

// The menu as "value:enabled" pieces; dividers and headers by their text.
QStringList resume(const std::vector<EntreeMenu>& entrees) {
  QStringList r;
  for (const EntreeMenu& e : entrees) {
    switch (e.sorte) {
      case EntreeMenu::Sorte::separateur: r << QStringLiteral("--"); break;
      case EntreeMenu::Sorte::entete: r << QStringLiteral("[") + e.texte + QStringLiteral("]"); break;
      case EntreeMenu::Sorte::entree: {
        // Entries without a value, such as those of the transition menu, are identified by their
        // label instead.
        QString v = e.valeur.isEmpty() ? e.texte : e.valeur;
        // The suffix order is fixed: an entry both disabled and ticked reads "0,5 s:off:ticked".
        if (!e.actif) v += QStringLiteral(":off");
        if (e.coche) v += QStringLiteral(":ticked");
        r << v;
      }
    }
  }
  return r;
}

// The project is held as a builder, so the model is created inside the running test and not while
// the table is being registered.
struct CasMenuClip {
  const char* nom;
  std::function<Projet()> projet;
  const char* id;
  double tete;
  QStringList attendu;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CasMenuClip; a failure then prints the case's name instead of raw bytes.
void PrintTo(const CasMenuClip& c, std::ostream* out) { *out << c.nom; }

Projet principale(std::vector<Element> elements) {
  Projet p(QStringLiteral("m"));
  insererPrincipale(p, std::move(elements));
  return p;
}

// Without the source's audio flag, a video would not qualify for the volume, mute and detach
// entries expected below.
Element videoSon(const char* id) {
  Element e = clip(id, TypeElement::video);
  e.sourceAAudio = true;
  return e;
}

// The table registers its tests under "Table/MenuClip", so the plain TEST named MenuClip further
// down can use another fixture without a clash.
class MenuClip : public testing::TestWithParam<CasMenuClip> {};

TEST_P(MenuClip, ListsTheEntriesOfTheClip) {
  const CasMenuClip& c = GetParam();
  const Projet projet = c.projet();
  const Element* e = projet.element(QString::fromLatin1(c.id));
  // A mistyped id in the table must stop here, before the pointer is dereferenced.
  ASSERT_TRUE(e);
  EXPECT_EQ(resume(entreesMenuClip(projet, *e, c.tete)), c.attendu);
}

// Main-track clips are laid end to end, so "b" spans 4 to 8 s and a playhead at 5 can split it. A
// playhead exactly on a start or an end (0 or 4 for "a") leaves nothing to cut, hence
// "diviser:off". The transition entry needs a preceding clip and is absent for the first one, not
// disabled.
INSTANTIATE_TEST_SUITE_P(
    Table, MenuClip,
    testing::Values(
        CasMenuClip{"second_video_with_sound",
                    [] { return principale({videoSon("a"), videoSon("b")}); },
                    "b",
                    5,
                    {"diviser", "dupliquer", "supprimer", "--", "r:vitesse", "r:volume", "muet", "r:animation",
                     "r:transition", "r:effetsClic:off", "r:rotation", "detacher"}},
        CasMenuClip{"first_clip_no_transition_playhead_on_start",
                    [] { return principale({videoSon("a"), videoSon("b")}); },
                    "a",
                    0,
                    {"diviser:off", "dupliquer", "supprimer", "--", "r:vitesse", "r:volume", "muet", "r:animation",
                     "r:effetsClic:off", "r:rotation", "detacher"}},
        CasMenuClip{"playhead_on_end",
                    [] { return principale({videoSon("a")}); },
                    "a",
                    4,
                    {"diviser:off", "dupliquer", "supprimer", "--", "r:vitesse", "r:volume", "muet", "r:animation",
                     "r:effetsClic:off", "r:rotation", "detacher"}},
        CasMenuClip{"locked_track_with_metadata",
                    [] {
                      // The playhead at 2 s lies inside the clip, so the disabled split comes from
                      // the lock alone. The lock also disables duplicate, delete and detach but
                      // leaves the settings enabled, and the metadata path is what enables the
                      // click effects.
                      Element a = videoSon("a");
                      a.metadonnees = QStringLiteral("/v/a.orvane.json");
                      Projet p = principale({a});
                      p.principale().verrouillee = true;
                      return p;
                    },
                    "a",
                    2,
                    {"diviser:off", "dupliquer:off", "supprimer:off", "--", "r:vitesse", "r:volume", "muet",
                     "r:animation", "r:effetsClic", "r:rotation", "detacher:off"}},
        CasMenuClip{"detached_sound",
                    [] {
                      // Once detached, the sound no longer belongs to the video: volume, mute and
                      // detach disappear, while speed stays.
                      Element a = videoSon("a");
                      a.audioDetache = true;
                      return principale({a});
                    },
                    "a",
                    2,
                    {"diviser", "dupliquer", "supprimer", "--", "r:vitesse", "r:animation", "r:effetsClic:off",
                     "r:rotation"}},
        CasMenuClip{"image",
                    [] {
                      Projet p(QStringLiteral("m"));
                      ajouterSecondaire(p, clip("i", TypeElement::image), 0);
                      return p;
                    },
                    "i",
                    2,
                    {"diviser", "dupliquer", "supprimer", "--", "r:animation", "r:rotation"}},
        CasMenuClip{"audio",
                    [] {
                      // The source's audio flag is left unset here: an audio clip gets volume and
                      // mute from its type.
                      Projet p(QStringLiteral("m"));
                      ajouterSecondaire(p, clip("s", TypeElement::audio), 0);
                      return p;
                    },
                    "s",
                    2,
                    {"diviser", "dupliquer", "supprimer", "--", "r:vitesse", "r:volume", "muet"}},
        CasMenuClip{"text",
                    [] {
                      Projet p(QStringLiteral("m"));
                      ajouterSecondaire(p, clip("t", TypeElement::texte), 0);
                      return p;
                    },
                    "t",
                    2,
                    {"diviser", "dupliquer", "supprimer", "--", "r:animation", "r:rotation", "r:texte"}}),
    [](const auto& info) { return std::string(info.param.nom); });

TEST(MenuClip, MuteEntryReadsTheClipsState) {
  Element a = videoSon("a");
  Projet p = principale({a});
  // The menu is rebuilt on each call, so the second reading sees the changed flag. If the entry is
  // missing, the empty string makes the comparison fail.
  auto muet = [&] {
    for (const EntreeMenu& e : entreesMenuClip(p, *p.element("a"), 1))
      if (e.valeur == QLatin1String("muet")) return e.texte + QStringLiteral("|") + e.icone;
    return QString();
  };
  EXPECT_EQ(muet(), QStringLiteral("Couper le son|volume_off"));
  // The flag is set on the project's own element; changing the local `a` would have no effect,
  // since the project received a copy.
  p.element("a")->muet = true;
  EXPECT_EQ(muet(), QStringLiteral("Rétablir le son|volume_up"));
}

TEST(MenuPiste, EntriesByKindAndState) {
  Projet p(QStringLiteral("m"));
  // Both references stay usable as more tracks are added, because the project holds its tracks
  // through pointers.
  Piste& audio = ajouterPiste(p, TypePiste::audio);
  Piste& dessus = ajouterPiste(p, TypePiste::superposition);
  auto textes = [](const std::vector<EntreeMenu>& entrees) {
    QStringList r;
    // Unlike resume, this keeps the label next to the value: the value names the action and stays
    // the same, while the label follows the track's state.
    for (const EntreeMenu& e : entrees) r << (e.sorte == EntreeMenu::Sorte::separateur ? QStringLiteral("--") : e.valeur + "=" + e.texte);
    return r;
  };
  // The main track can be hidden and muted but has no delete entry. Below, an audio track has no
  // hide entry and an overlay no mute entry.
  EXPECT_EQ(textes(entreesMenuPiste(p.principale())),
            (QStringList{"masquer=Masquer la piste", "muette=Couper le son de la piste", "verrou=Verrouiller la piste",
                         "--", "ajouter=Ajouter une vidéo à la fin"}));
  audio.muette = true;
  audio.verrouillee = true;
  EXPECT_EQ(textes(entreesMenuPiste(audio)),
            (QStringList{"muette=Rétablir le son de la piste", "verrou=Déverrouiller la piste", "--",
                         "ajouter=Ajouter une piste audio", "supprimer=Supprimer la piste"}));
  dessus.masquee = true;
  EXPECT_EQ(textes(entreesMenuPiste(dessus)),
            (QStringList{"masquer=Afficher la piste", "verrou=Verrouiller la piste", "--",
                         "ajouter=Ajouter une piste de superposition", "supprimer=Supprimer la piste"}));
  EXPECT_EQ(genreAjoute(p.principale()), GenrePiste::principale);
  EXPECT_EQ(genreAjoute(audio), GenrePiste::audio);
  EXPECT_EQ(genreAjoute(dessus), GenrePiste::incrustation);
}

TEST(MenuTransition, TypesThenLengthsEnabledWithATransition) {
  Element e = clip("b", TypeElement::video);
  EXPECT_EQ(resume(entreesMenuTransition(e)),
            (QStringList{"[Transition]", "Aucune:ticked", "Fondu au noir", "Fondu enchaîné", "Glissement", "--",
                         "[Durée]", "0,3 s:off", "0,5 s:off:ticked", "1,0 s:off", "1,5 s:off", "2,0 s:off"}));
  // Choosing a type enables the lengths, and a length that is off by a rounding error must still
  // tick "1,0 s".
  e.transition = TypeTransition::glissement;
  e.dureeTransition = 1.0000001;
  EXPECT_EQ(resume(entreesMenuTransition(e)),
            (QStringList{"[Transition]", "Aucune", "Fondu au noir", "Fondu enchaîné", "Glissement:ticked", "--",
                         "[Durée]", "0,3 s", "0,5 s", "1,0 s:ticked", "1,5 s", "2,0 s"}));
  const auto entrees = entreesMenuTransition(e);
  // Positions count headers and dividers: types occupy 1 to 4, lengths 7 to 11. Entry 9 therefore
  // carries the menu's exact 1.0, not the clip's 1.0000001.
  EXPECT_EQ(entrees[3].transition, TypeTransition::enchaine);
  EXPECT_EQ(entrees[9].duree, 1.0);
}

TEST(Libelles, TrackNumbersAndBadgeTooltips) {
  Projet p(QStringLiteral("m"));
  Piste& s1 = ajouterPiste(p, TypePiste::superposition);
  Piste& s2 = ajouterPiste(p, TypePiste::superposition);
  Piste& s3 = ajouterPiste(p, TypePiste::superposition);
  Piste& a1 = ajouterPiste(p, TypePiste::audio);
  Piste& a2 = ajouterPiste(p, TypePiste::audio);
  // New overlay tracks go on top: in the project's order s3, s2, s1.
  ASSERT_EQ(p.pistes[0].get(), &s3);
  QStringList ordre;
  // Overlays are numbered from the main track upwards, so they read 3, 2, 1 in project order,
  // while audio tracks count downwards.
  for (const auto& piste : p.pistes) ordre << numero(p, *piste);
  EXPECT_EQ(ordre, (QStringList{"Superposition 3", "Superposition 2", "Superposition 1", "Principale", "Audio 1",
                                "Audio 2"}));
  (void)s1, (void)s2, (void)a1, (void)a2;

  // One decimal is kept even for whole seconds, and a second one appears when needed: 1 gives
  // "1,0", 0.35 gives "0,35".
  const std::pair<double, const char*> durees[] = {{0.5, "0,5"}, {1, "1,0"}, {0.35, "0,35"}, {2.25, "2,25"},
                                                   {0.1, "0,1"}};
  for (const auto& [d, texte] : durees) EXPECT_EQ(texteDuree(d), QString::fromUtf8(texte)) << d;
  Element e = clip("b", TypeElement::video);
  EXPECT_EQ(infobulleTransition(e), QStringLiteral("Ajouter une transition"));
  e.transition = TypeTransition::enchaine;
  EXPECT_EQ(infobulleTransition(e), QStringLiteral("Transition : Fondu enchaîné (0,5 s)"));
}

}  // namespace
