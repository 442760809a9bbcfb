/*
 * Checks the timeline's geometry as plain numbers, with nothing painted. Zoom is in pixels per
 * second and the scroll in pixels, so a time t lands at t × zoom − scroll in the zone. The first
 * tests pass such numbers directly to the ruler, zoom, scroll and scroll-bar functions; the next
 * cover row heights, clip labels and thumbnail tiles. The zone tests build a project, point a
 * VueZone at it and read back boxes, badges and hits. They alter that project or view between
 * expectations, so the order of their statements matters.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <app/editeur/modele/edition.h>
#include <app/editeur/timeline/mesures_timeline.h>
#include <app/editeur/timeline/peintres_timeline.h>
#include <app/editeur/timeline/plan_zone.h>

namespace {

TEST(Regle, StepIsTheFirstSeventyPixelsWide) {
  const std::pair<double, double> cas[] = {{2, 60}, {600, 0.25}, {60, 2}, {700, 0.1}, {1, 120}, {0.01, 3600},
                                           {0.5, 300}, {280, 0.25}, {279, 0.5}};
  for (const auto& [zoom, pas] : cas) EXPECT_DOUBLE_EQ(pasRegle(zoom), pas) << zoom;
}

TEST(Cadre, ContentWidthScrollBoundsAndZoneWidth) {
  // An empty project still gets 30 s of width; a 100 s one gets 10 s of room after its end.
  EXPECT_DOUBLE_EQ(largeurContenu(0, 60), 30 * 60);
  EXPECT_DOUBLE_EQ(largeurContenu(100, 2), 110 * 2);
  // The scroll reaches 60 px past the content, no further.
  const std::tuple<double, double> bornes[] = {{-5, 0}, {500, 500}, {1e9, 110 * 60 - 800 + 60}};
  for (const auto& [demande, attendu] : bornes) EXPECT_DOUBLE_EQ(bornerDefilement(demande, 100, 60, 800), attendu);
  // The content is 30 s × 2 = 60 px, far less than the view, so the upper bound would be negative
  // and must settle at 0.
  EXPECT_DOUBLE_EQ(bornerDefilement(100, 0, 2, 800), 0);
  // NaN compares false with both bounds and could slip through a plain clamp, so it has to end at
  // 0.
  EXPECT_DOUBLE_EQ(bornerDefilement(std::nan(""), 100, 60, 800), 0);
  // 182 px are taken off the total width, with a floor of 100: 281 would leave 99, and 1782 leaves
  // 1600.
  EXPECT_DOUBLE_EQ(largeurVisiblePour(281), 100);
  EXPECT_DOUBLE_EQ(largeurVisiblePour(1782), 1600);
}

TEST(Cadre, EdgeScrollGrowsWithDepthBetweenFourAndTwentyFour) {
  // The bands are 36 px wide, so with 800 px visible the right one begins past 764. The sign gives
  // the direction, and the size stops growing at 24 however far out the pointer is.
  const std::tuple<double, double, double> cas[] = {
      {400, 0, 0},           // away from the edges
      {765, 0, 4.6},         // 1 px into the right band
      {764, 0, 0},           // just outside it
      {2000, 0, 24},         // far beyond the right edge
      {35, 100, -4.6},       // 1 px into the left band
      {10, 0, 0},            // left band at the start: nothing to scroll
      {-500, 100, -24},
  };
  for (const auto& [x, defilement, pas] : cas) EXPECT_NEAR(pasAuBord(x, 800, defilement), pas, 1e-9) << x;
}

TEST(Cadre, ZoomKeepsTheTimeUnderTheAnchor) {
  struct Cas {
    const char* nom;
    Cadrage depart;
    double facteur;
    // No anchor means that the playhead serves as one, brought to the nearest edge when it is out
    // of view.
    std::optional<double> ancrage;
    double tete;
    Cadrage attendu;
  };
  // In the first case, the anchor at x 200 with scroll 300 lies 500 px into the content; doubled,
  // that is 1000, and 1000 − 200 gives 800. In the third, the playhead would be at x 3000, so x
  // 800 is held instead: 800 × 2 − 800 = 800.
  const Cas cas[] = {
      {"anchor_kept", {60, 300}, 2, 200.0, 0, {120, 800}},
      {"playhead_anchor", {60, 0}, 2, std::nullopt, 5, {120, 300}},
      {"playhead_out_of_view_clamped", {60, 0}, 2, std::nullopt, 50, {120, 800}},
      {"upper_bound", {500, 0}, 10, 0.0, 0, {600, 0}},
      {"lower_bound_and_scroll_bounds", {3, 100}, 0.1, 400.0, 0, {2, 0}},
  };
  for (const Cas& c : cas) {
    const Cadrage r = zoomer(c.depart, c.facteur, c.ancrage, c.tete, 100, 800);
    EXPECT_DOUBLE_EQ(r.zoom, c.attendu.zoom) << c.nom;
    EXPECT_DOUBLE_EQ(r.defilement, c.attendu.defilement) << c.nom;
  }
  // Anchored zooms in and back out land where they started.
  const Cadrage aller = zoomer({60, 300}, 1.4, 250.0, 0, 100, 800);
  // The way out reaches zoom 84 and scroll 520, clear of the bounds; a clamp there would lose the
  // position and the return could not restore it.
  const Cadrage retour = zoomer(aller, 1 / 1.4, 250.0, 0, 100, 800);
  EXPECT_NEAR(retour.zoom, 60, 1e-9);
  EXPECT_NEAR(retour.defilement, 300, 1e-9);
}

TEST(Cadre, FitAndPlaybackFollow) {
  // With no duration there is nothing to divide by, and the zoom falls on a bound: 600, or 2 in a
  // very narrow view. For 75 s, zoom 10 uses 750 of the 800 px.
  EXPECT_EQ(ajuster(0, 800), (Cadrage{600, 0}));
  EXPECT_EQ(ajuster(0, 40), (Cadrage{2, 0}));
  EXPECT_EQ(ajuster(75, 800), (Cadrage{10, 0}));
  EXPECT_EQ(ajuster(1e6, 800), (Cadrage{2, 0}));

  // No value means that the scroll stays as it is. Otherwise the playhead is put 40 px from the
  // left: 13 s is at 780 px, past the 770 limit, so the scroll becomes 740, while 12.8 s is at 768
  // and changes nothing.
  const std::tuple<double, Cadrage, std::optional<double>> cas[] = {
      {5, {60, 0}, std::nullopt},   // in view
      {13, {60, 0}, 740},           // within 30 px of the right edge
      {12.8, {60, 0}, std::nullopt},
      {1, {60, 600}, 20},           // left of the view
      {0.5, {60, 600}, 0},          // lands at 0 at most
  };
  for (const auto& [tete, cadrage, attendu] : cas) EXPECT_EQ(suivreTete(tete, cadrage, 800), attendu) << tete;
}

TEST(Cadre, ScrollBarThumbs) {
  // Content 6600 px, 800 visible, a 1000 px bar: the thumb is 800·1000/6600 wide.
  const Pouce debut = pouceHorizontal(1000, 6600, 800, 0);
  EXPECT_NEAR(debut.longueur, 1000.0 * 800 / 6600, 1e-9);
  EXPECT_DOUBLE_EQ(debut.debut, 0);
  // 60 px past the content, the thumb stays at its right end.
  const Pouce fin = pouceHorizontal(1000, 6600, 800, 5860);
  EXPECT_NEAR(fin.debut + fin.longueur, 1000, 1e-9);
  // However long the content, the thumb keeps 30 px to grab; content shorter than the view fills
  // the bar instead.
  EXPECT_DOUBLE_EQ(pouceHorizontal(1000, 100000000, 800, 0).longueur, 30);
  EXPECT_DOUBLE_EQ(pouceHorizontal(1000, 200, 800, 0).longueur, 1000);
  // Dragging never goes past content − visible.
  EXPECT_DOUBLE_EQ(glisserPouceHorizontal(1000, 6600, 800, 5000, 900), 5800);
  EXPECT_DOUBLE_EQ(glisserPouceHorizontal(1000, 6600, 800, 100, -900), 0);
  // One pixel of thumb travel is worth 6600 / 1000 = 6.6 px of content.
  EXPECT_DOUBLE_EQ(glisserPouceHorizontal(1000, 6600, 800, 0, 10), 66);

  // The third argument is how far the rows can scroll, not their height; at 0 there is no bar.
  // With 300 visible and 300 to scroll, the content is 600 px, so the thumb takes half the bar and
  // scroll 150 puts it at 75.
  EXPECT_FALSE(pouceVertical(300, 300, 0, 0));
  const auto v = pouceVertical(300, 300, 300, 150);
  ASSERT_TRUE(v);
  EXPECT_DOUBLE_EQ(v->longueur, 150);
  EXPECT_DOUBLE_EQ(v->debut, 75);
  EXPECT_DOUBLE_EQ(pouceVertical(300, 10, 10000, 0)->longueur, 30);
  EXPECT_DOUBLE_EQ(glisserPouceVertical(300, 300, 300, 0, 1000), 300);
  EXPECT_DOUBLE_EQ(glisserPouceVertical(300, 300, 300, 100, 15), 130);
}

TEST(Pistes, RowHeightsAndAddChoices) {
  EXPECT_EQ(hauteurPiste(TypePiste::principale), 74);
  EXPECT_EQ(hauteurPiste(TypePiste::superposition), 52);
  EXPECT_EQ(hauteurPiste(TypePiste::audio), 54);
  const std::pair<GenrePiste, const char*> genres[] = {{GenrePiste::principale, "Vidéo sur la piste principale"},
                                                       {GenrePiste::incrustation, "Vidéo en incrustation"},
                                                       {GenrePiste::image, "Image"},
                                                       {GenrePiste::texte, "Texte"},
                                                       {GenrePiste::audio, "Audio"}};
  for (const auto& [genre, texte] : genres) {
    EXPECT_EQ(texteGenre(genre), QString::fromUtf8(texte));
    EXPECT_FALSE(iconeGenre(genre).isEmpty());
  }
}

// Text clips get a source here too, which is why the text cases below reset it.
Element clip(TypeElement type, const char* nom = "capture.mp4") {
  Element e;
  e.id = QStringLiteral("e");
  e.type = type;
  e.nom = QString::fromUtf8(nom);
  e.source = QStringLiteral("/v/e");
  e.duree = 4;
  return e;
}

TEST(Clip, SpeedTexts) {
  // Whole speeds have no decimals and the others have two. 1.002 is not taken as whole, so it
  // reads "1,00×" and not "1×".
  const std::pair<double, const char*> cas[] = {{2, "2×"}, {0.5, "0,50×"}, {1.25, "1,25×"}, {1.002, "1,00×"},
                                                {4, "4×"}, {0.333, "0,33×"}};
  for (const auto& [vitesse, texte] : cas) EXPECT_EQ(texteVitesse(vitesse), QString::fromUtf8(texte)) << vitesse;
}

TEST(Clip, LabelPieces) {
  struct Cas {
    const char* nom;
    std::function<Element()> element;
    const char* libelle;
  };
  // The pieces keep a fixed order: name, speed, volume or mute, transition. Speed and volume
  // appear once they differ from 1 by more than a small threshold, and the cases sit in pairs on
  // either side of it.
  const Cas cas[] = {
      {"plain", [] { return clip(TypeElement::image); }, "capture.mp4"},
      {"speed_below_threshold",
       [] {
         Element e = clip(TypeElement::image);
         e.vitesse = 1.0005;
         return e;
       },
       "capture.mp4"},
      {"speed_shown",
       [] {
         Element e = clip(TypeElement::image);
         e.vitesse = 1.002;
         return e;
       },
       "capture.mp4  ·  1,00×"},
      {"volume_below_threshold",
       [] {
         Element e = clip(TypeElement::audio);
         e.volume = 1.004;
         return e;
       },
       "capture.mp4"},
      {"volume_shown",
       [] {
         // 1.006 rounds to 101 %, whereas 1.004 above would have read 100 % and is left out.
         Element e = clip(TypeElement::audio);
         e.volume = 1.006;
         return e;
       },
       "capture.mp4  ·  101 %"},
      {"everything",
       [] {
         Element e = clip(TypeElement::video);
         e.sourceAAudio = true;
         e.vitesse = 2;
         e.volume = 0.8;
         e.transition = TypeTransition::enchaine;
         return e;
       },
       "capture.mp4  ·  2×  ·  80 %  ·  fondu enchaîné"},
      {"muted",
       [] {
         // Mute takes the place of the volume, so the 30 % must not show as well.
         Element e = clip(TypeElement::video);
         e.sourceAAudio = true;
         e.muet = true;
         e.volume = 0.3;
         return e;
       },
       "capture.mp4  ·  muet"},
      {"detached_sound_has_no_volume",
       [] {
         Element e = clip(TypeElement::video);
         e.sourceAAudio = true;
         e.audioDetache = true;
         e.volume = 0.3;
         return e;
       },
       "capture.mp4"},
      {"image_volume_ignored",
       [] {
         // Neither the volume nor the transition shows on an image, although both are set.
         Element e = clip(TypeElement::image);
         e.volume = 0.3;
         e.transition = TypeTransition::noir;
         return e;
       },
       "capture.mp4"},
      {"text_lines_joined",
       [] {
         Element e = clip(TypeElement::texte);
         e.source.reset();
         e.texte = StyleTexte{};
         e.texte->texte = QStringLiteral("Bonjour\nà tous");
         return e;
       },
       "T  Bonjour à tous"},
      {"text_without_style",
       [] {
         // With no text style the label keeps its "T" prefix and does not fall back to the clip's
         // name.
         Element e = clip(TypeElement::texte);
         e.source.reset();
         return e;
       },
       "T  "},
  };
  for (const Cas& c : cas) EXPECT_EQ(libelleClip(c.element()), QString::fromUtf8(c.libelle)) << c.nom;
}

TEST(Clip, TileWidthsAndTimes) {
  Element inconnue = clip(TypeElement::video);
  // An unknown source size counts as 16:9. The 5 px band would give tiles of about 9 px, so the 20
  // px minimum applies.
  EXPECT_NEAR(largeurTuile(inconnue, 48), 48 * 16.0 / 9, 1e-9);
  EXPECT_DOUBLE_EQ(largeurTuile(inconnue, 5), 20);
  Element tournee = clip(TypeElement::video);
  tournee.largeurSource = 1920;
  tournee.hauteurSource = 1080;
  // An odd number of quarter turns swaps width and height: a 64 px band gives 64 × 1080 / 1920 =
  // 36 px.
  tournee.quartTours = 1;
  EXPECT_NEAR(largeurTuile(tournee, 64), std::max(20.0, 64 * 1080.0 / 1920), 1e-9);

  // A tile shows the source at its middle, counted from the entry point and scaled by the speed:
  // tile 3 is 3.5 s into the clip, so 2 + 3.5 × 2 = 9 s. The result is then held within the
  // source.
  Element e = clip(TypeElement::video);
  e.entree = 2;
  e.vitesse = 2;
  e.dureeSource = 30;
  const std::tuple<std::int64_t, double, double, double> cas[] = {
      {0, 60, 60, 3},         // middle of the first 1 s tile at speed 2
      {3, 60, 60, 2 + 3.5 * 2},
      {100, 60, 60, 30},      // beyond the source: its end
      {-10, 60, 60, 0},       // before it: its start
  };
  for (const auto& [n, b, z, t] : cas) EXPECT_DOUBLE_EQ(tempsTuile(e, n, b, z), t) << n;
  Element sansDuree = clip(TypeElement::image);
  // Without a known source duration, the upper limit is 0.01 and not 0.
  EXPECT_DOUBLE_EQ(tempsTuile(sansDuree, 5, 60, 60), 0.01);
}

Element a(const char* id, TypeElement type, double debut, double duree) {
  Element e = clip(type);
  e.id = QString::fromLatin1(id);
  e.debut = debut;
  e.duree = duree;
  return e;
}

TEST(Zone, RowsBoxesAndCuts) {
  Projet projet(QStringLiteral("m"));
  // Both clips ask for start 0, but insertion on the main track places v2 after v1, at 10 s.
  insererPrincipale(projet, {a("v1", TypeElement::video, 0, 10), a("v2", TypeElement::video, 0, 1000)});
  Piste& audio = ajouterPiste(projet, TypePiste::audio);
  // Pushing straight into the track keeps the start given to the element, with no placement by the
  // editing functions.
  audio.elements.push_back(std::make_unique<Element>(a("s", TypeElement::audio, 2, 3)));
  Piste& dessus = ajouterPiste(projet, TypePiste::superposition);
  dessus.elements.push_back(std::make_unique<Element>(a("t", TypeElement::texte, 4.5, 1)));
  dessus.elements.push_back(std::make_unique<Element>(a("loin", TypeElement::texte, 1, 1)));

  // Overlay on top (52), then main (74), then audio (54).
  EXPECT_EQ(yDe(projet, dessus.id), 0);
  EXPECT_EQ(yDe(projet, projet.principale().id), 52);
  EXPECT_EQ(yDe(projet, audio.id), 126);
  EXPECT_EQ(yDe(projet, QStringLiteral("inconnue")), 180);
  EXPECT_EQ(pisteA(projet, 52), &projet.principale());
  // A row's top belongs to it and its bottom to the next one, so 51.9 and 52 fall in different
  // tracks; 180, the total height, is past the last.
  EXPECT_EQ(pisteA(projet, 51.9), &dessus);
  EXPECT_EQ(pisteA(projet, 180), nullptr);

  VueZone vue;
  vue.projet = &projet;
  vue.zoom = 60;
  vue.defilement = 300;  // 5 s
  vue.largeurVisible = 800;
  vue.hauteur = 400;
  vue.selection = QStringLiteral("v2");
  const std::vector<BoiteClip> boites = boitesClips(vue);
  std::map<QString, BoiteClip> parId;
  for (const BoiteClip& b : boites) parId[b.element->id] = b;
  // "loin" ends 180 px left of the view and gets no box. The count is asserted first because
  // operator[] would quietly add an empty box for a missing id.
  ASSERT_EQ(parId.size(), 4u);
  // v1 spans 0..10 s: its left lies 300 px out and is cut at −20.
  EXPECT_EQ(parId["v1"].rect, QRectF(-20, 55, 320, 68));
  EXPECT_DOUBLE_EQ(parId["v1"].cache, 280);
  EXPECT_FALSE(parId["v1"].bordGauche);
  EXPECT_TRUE(parId["v1"].bordDroit);
  // v2 is long: cut at the visible width + 20 on its right.
  EXPECT_EQ(parId["v2"].rect, QRectF(300, 55, 520, 68));
  EXPECT_FALSE(parId["v2"].bordDroit);
  EXPECT_TRUE(parId["v2"].selectionnee);
  // Its real left is 4.5 × 60 − 300 = −30, so 10 px are cut off and the box runs from −20 to 30.
  EXPECT_EQ(parId["t"].rect, QRectF(-20, 3, 50, 46));
  EXPECT_DOUBLE_EQ(parId["t"].cache, 10);
  // Its end 0 px from the zone's left: still within the 40 px kept around the view.
  EXPECT_EQ(parId["s"].rect, QRectF(-20, 129, 20, 48));
  // Far to the right, only what lies within 40 px of the view is built.
  vue.defilement = 600 * 60;
  for (const BoiteClip& b : boitesClips(vue)) EXPECT_EQ(b.element->id, QStringLiteral("v2"));
}

TEST(Zone, BadgesSitOnCutsOrInTheOverlapsMiddle) {
  Projet projet(QStringLiteral("m"));
  // A crossfade pulls its clip back over the previous one by its length, so b spans 3 to 7 s. The
  // fade to black on c causes no overlap, and c starts at 7 s.
  Element b = a("b", TypeElement::video, 0, 4);
  b.transition = TypeTransition::enchaine;
  b.dureeTransition = 1;
  Element c = a("c", TypeElement::video, 0, 4);
  c.transition = TypeTransition::noir;
  c.dureeTransition = 1;
  insererPrincipale(projet, {a("a", TypeElement::video, 0, 4), b, c});
  VueZone vue;
  vue.projet = &projet;
  vue.zoom = 10;
  vue.hauteur = 300;
  const std::vector<Pastille> liste = pastilles(vue);
  ASSERT_EQ(liste.size(), 2u);
  EXPECT_EQ(liste[0].element->id, QStringLiteral("b"));
  EXPECT_EQ(liste[0].centre, QPointF((3 + 0.5) * 10, 37));  // b starts at 3 s, overlapping 1 s
  EXPECT_EQ(liste[1].centre, QPointF(7 * 10, 37));          // a fade to black sits on the cut
  // This point is also inside clip bodies; the badge has to win.
  EXPECT_EQ(toucher(vue, QPointF(35, 37)).sorte, Touche::Sorte::pastille);
  // The drag has not passed its start threshold (`lance` is false), yet its presence is enough to
  // hide the badges.
  vue.glisse = GlisseVue{QStringLiteral("a"), ModeGlisse::deplacer, 0, 0, false};
  EXPECT_TRUE(pastilles(vue).empty());
}

TEST(Zone, HitsHandlesBodiesAndLockedTracks) {
  Projet projet(QStringLiteral("m"));
  insererPrincipale(projet, {a("a", TypeElement::video, 0, 4)});
  VueZone vue;
  vue.projet = &projet;
  vue.zoom = 50;
  vue.hauteur = 300;
  // The clip covers x 0 to 200, with a 9 px handle inside each end. At y 1 the point is in the 3
  // px gap above the box and hits nothing.
  const std::tuple<QPointF, Touche::Sorte> cas[] = {
      {{2, 30}, Touche::Sorte::poigneeDebut},
      {{100, 30}, Touche::Sorte::clip},
      {{195, 30}, Touche::Sorte::poigneeFin},
      {{250, 30}, Touche::Sorte::vide},
      {{100, 1}, Touche::Sorte::vide},
  };
  for (const auto& [point, sorte] : cas) EXPECT_EQ(toucher(vue, point).sorte, sorte) << point.x();
  projet.principale().verrouillee = true;
  // A lock removes the handles, but the same point still finds the clip itself.
  EXPECT_EQ(toucher(vue, QPointF(2, 30)).sorte, Touche::Sorte::clip);
}

TEST(Zone, DraggedClipsFollowThePointerOrTheTargetRow) {
  Projet projet(QStringLiteral("m"));
  insererPrincipale(projet, {a("a", TypeElement::video, 0, 4), a("b", TypeElement::video, 0, 2)});
  Piste& haut = ajouterPiste(projet, TypePiste::superposition);
  haut.elements.push_back(std::make_unique<Element>(a("i", TypeElement::image, 1, 1)));
  // Added last, this track goes on top, so its row starts at 0 and the row holding "i" at 52.
  Piste& bas = ajouterPiste(projet, TypePiste::superposition);
  VueZone vue;
  vue.projet = &projet;
  vue.zoom = 10;
  vue.hauteur = 400;
  vue.glisse = GlisseVue{QStringLiteral("a"), ModeGlisse::deplacer, 0, 55, true};
  // The index counts the clips that remain once the dragged one is removed: 1 means after b, which
  // then ends at 2 s × 10 = 20 px.
  vue.indexInsertion = 1;
  // The layout is recomputed on each call, so changes to the view take effect; an unknown id gives
  // an empty box, which fails the expectations.
  auto boite = [&](const char* id) {
    for (const BoiteClip& b : boitesClips(vue))
      if (b.element->id == QLatin1String(id)) return b;
    return BoiteClip{};
  };
  EXPECT_DOUBLE_EQ(boite("a").rect.left(), 55);
  EXPECT_TRUE(boite("a").glissee);
  // The bar stands after b (2 s), the dragged clip left out.
  EXPECT_DOUBLE_EQ(*xInsertion(vue), 20 - 1.5);

  vue.glisse = GlisseVue{QStringLiteral("i"), ModeGlisse::deplacer, 1, 0, true};
  // The box takes the target's row and height although the element still belongs to the other
  // track; the project is not modified during a drag.
  vue.pisteCible = bas.id;
  vue.indexInsertion.reset();
  EXPECT_DOUBLE_EQ(boite("i").rect.top(), yDe(projet, bas.id) + 3);
  EXPECT_DOUBLE_EQ(boite("i").rect.height(), 52 - 6);
}

}  // namespace
