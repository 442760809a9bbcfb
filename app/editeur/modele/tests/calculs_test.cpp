/*
 * Checks the model's pure calculations against worked figures: canvas size, media placement,
 * fades, layer animation, export settings and display texts. Two small builders make the clips and
 * projects, and most tests then walk a table whose rows hold inputs and the expected result. The
 * canvas and animation tables are parameterised, so each row runs as a test of its own, while the
 * other tables are looped over inside one test and label their failures with the row's name or
 * input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include <app/editeur/modele/animation.h>
#include <app/editeur/modele/edition.h>
#include <app/editeur/modele/formats.h>
#include <app/editeur/modele/geometrie.h>
#include <app/editeur/modele/sortie_export.h>

namespace {

// Callers that need an image or a text build a video here and then overwrite its type, so the
// source path and the size stay filled in whatever the final type is.
Element video(const char* id, int largeur, int hauteur, double duree = 4) {
  Element e;
  e.id = QString::fromLatin1(id);
  e.type = TypeElement::video;
  e.source = QStringLiteral("/v/") + e.id;
  e.duree = duree;
  e.largeurSource = largeur;
  e.hauteurSource = hauteur;
  return e;
}

// Main clips go through insererPrincipale, while overlay clips are pushed straight onto a new
// track and keep the start they came with. With no overlay clips no overlay track is added.
Projet projetDe(FormatProjet format, std::vector<Element> principale, std::vector<Element> superposition = {}) {
  Projet projet(QStringLiteral("m"));
  projet.format = format;
  insererPrincipale(projet, std::move(principale));
  if (!superposition.empty()) {
    Piste& piste = ajouterPiste(projet, TypePiste::superposition);
    for (Element& e : superposition) piste.elements.push_back(std::make_unique<Element>(std::move(e)));
  }
  return projet;
}

// The project is held as a function and built when the test runs, so the case that gtest copies
// around holds no project itself.
struct CasCanevas {
  const char* nom;
  std::function<Projet()> projet;
  QSize attendu;
};
// gtest finds this by argument lookup and prints the case's name in its messages instead of the
// raw bytes of the struct.
void PrintTo(const CasCanevas& c, std::ostream* out) { *out << c.nom; }

class Canevas : public testing::TestWithParam<CasCanevas> {};

TEST_P(Canevas, HasTheFormatsSize) { EXPECT_EQ(tailleCanevas(GetParam().projet()), GetParam().attendu); }

// Except for "original", the format gives the proportions and the videos give the short side. A
// 1920x1080 video in portrait makes 1080x1350; a 300x200 one would give a side of 200 and is
// raised to 240; a 2560x1440 one is held to 1080. With no video the short side is 1080.
INSTANTIATE_TEST_SUITE_P(
    Formats, Canevas,
    testing::Values(
        CasCanevas{"empty_original", [] { return projetDe(FormatProjet::original, {}); }, {1920, 1080}},
        CasCanevas{"empty_vertical", [] { return projetDe(FormatProjet::vertical, {}); }, {1080, 1920}},
        CasCanevas{"portrait_from_1080p",
                   [] { return projetDe(FormatProjet::portrait, {video("a", 1920, 1080)}); }, {1080, 1350}},
        CasCanevas{"square_small_videos_raised",
                   [] { return projetDe(FormatProjet::carre, {video("a", 300, 200)}); }, {240, 240}},
        CasCanevas{"landscape_from_1440p",
                   [] { return projetDe(FormatProjet::paysage, {video("a", 2560, 1440)}); }, {1920, 1080}},
        CasCanevas{"vertical_from_720p",
                   [] { return projetDe(FormatProjet::vertical, {video("a", 1280, 720)}); }, {720, 1280}},
        CasCanevas{"largest_short_side_wins",
                   [] {
                     // The overlay counts too: its short side of 720 beats the main clip's 360, so
                     // the canvas is 1280x720 and not 640x360.
                     return projetDe(FormatProjet::paysage, {video("a", 640, 360)}, {video("b", 1280, 720)});
                   },
                   {1280, 720}},
        CasCanevas{"original_quarter_turned",
                   [] {
                     Element e = video("a", 1080, 1920);
                     // One quarter turn swaps the sides, so a 1080x1920 source must count as
                     // 1920x1080.
                     e.quartTours = 1;
                     return projetDe(FormatProjet::original, {e});
                   },
                   {1920, 1080}},
        CasCanevas{"original_odd_side_made_even",
                   [] { return projetDe(FormatProjet::original, {video("a", 1001, 601)}); }, {1000, 600}},
        CasCanevas{"original_main_track_first",
                   [] {
                     // Here order matters and not size: the main track's 640x480 wins over the
                     // larger overlay video.
                     return projetDe(FormatProjet::original, {video("a", 640, 480)}, {video("b", 1280, 720)});
                   },
                   {640, 480}},
        CasCanevas{"original_overlay_video_when_main_has_none",
                   [] {
                     Element image = video("i", 800, 800);
                     // An image does not set the original size, so the search has to go past the
                     // 800x800 clip on the main track to the overlay's video.
                     image.type = TypeElement::image;
                     return projetDe(FormatProjet::original, {image}, {video("b", 1280, 720)});
                   },
                   {1280, 720}}),
    [](const auto& info) { return std::string(info.param.nom); });

// The limits must hold before the conversion to int, since converting NaN or 1e300 directly is
// undefined. 7.5 goes down to 6, while 1, -5 and NaN give 2, and 1e300 gives 2147483646, the
// largest even int.
TEST(Pair, RoundsDownToEvenAndAtLeastTwo) {
  const std::pair<double, int> cas[] = {{1001, 1000}, {1000.9, 1000}, {7.5, 6}, {1, 2}, {-5, 2},
                                        {std::numeric_limits<double>::quiet_NaN(), 2}, {1e300, 2147483646}};
  for (const auto& [x, attendu] : cas) EXPECT_EQ(pair(x), attendu) << x;
}

// The media is first fitted whole into the canvas, then scaled, then centred on cx and cy, which
// are fractions of the canvas. A 1920x1080 video in 1080x1920 shrinks by 0.5625 to 1080x607.5 and
// starts at (1920 - 607.5) / 2 = 656.25.
TEST(RectMedia, FitsScalesAndCentres) {
  struct Cas {
    const char* nom;
    Element element;
    QSizeF canevas;
    std::optional<QSizeF> media;
    QRectF attendu;
  };
  // A source of 0x0 stands for an unknown size: there are no proportions to keep, so the whole
  // canvas is expected.
  Element image = video("i", 0, 0);
  image.type = TypeElement::image;
  Element petite = video("p", 1920, 1080);
  // Half of 1920x1080 is 960x540. Its centre is at (0.25 * 1920, 0.75 * 1080) = (480, 810), which
  // puts the top left corner at (0, 540).
  petite.echelle = 0.5;
  petite.cx = 0.25;
  petite.cy = 0.75;
  // The clip's own 1x1 size would give a square, so the expected 1080x1920 proves that the size
  // passed in replaces it and that the quarter turn is applied to that passed size.
  Element tournee = video("t", 1, 1);
  tournee.quartTours = 1;
  const Cas cas[] = {
      {"unknown_size_fills", image, {1920, 1080}, std::nullopt, {0, 0, 1920, 1080}},
      {"landscape_in_vertical", video("v", 1920, 1080), {1080, 1920}, std::nullopt, {0, 656.25, 1080, 607.5}},
      {"scaled_off_centre", petite, {1920, 1080}, std::nullopt, {0, 540, 960, 540}},
      {"given_size_turned", tournee, {1080, 1920}, QSizeF(1920, 1080), {0, 0, 1080, 1920}},
  };
  for (const Cas& c : cas) {
    const QRectF r = c.media ? rectMedia(c.element, c.canevas.width(), c.canevas.height(), c.media->width(),
                                         c.media->height())
                             : rectMedia(c.element, c.canevas.width(), c.canevas.height());
    EXPECT_EQ(r, c.attendu) << c.nom;
  }
}

TEST(Fondus, LinearFactorsAndSound) {
  Element e = video("a", 10, 10, 1.5);
  // With no fades set, the very first instant must already be at full strength.
  EXPECT_DOUBLE_EQ(fonduPrincipal(e, 0), 1);
  e.fonduEntree = 1;
  e.fonduSortie = 1;
  // Entry and exit overlap in this 1.5 s clip. At 0.75 s the entry is at 0.75 / 1 and the exit has
  // 0.75 s left of 1, and the two factors multiply to 0.5625.
  EXPECT_DOUBLE_EQ(fonduPrincipal(e, 0.75), 0.75 * 0.75);
  EXPECT_DOUBLE_EQ(fonduPrincipal(e, 0), 0);
  // Lengths passed explicitly take the place of the clip's own fades; two zeros mean no fade at
  // all.
  EXPECT_DOUBLE_EQ(fonduPrincipal(e, 0.75, 0.0, 0.0), 1);
  // 2 s is past the clip's end, where the factor stays at 0 and does not turn negative.
  EXPECT_DOUBLE_EQ(fonduPrincipal(e, 2), 0);

  struct Cas {
    const char* nom;
    std::function<void(Element&)> regler;
    double attendu;
  };
  // One second into a two-second fade-in the factor is 0.5, so a clip that sounds gives 0.4 * 0.5
  // = 0.2. The last row shows that an audio clip sounds even when sourceAAudio is false, since
  // that flag matters for videos.
  const Cas cas[] = {
      {"video_with_sound", [](Element&) {}, 0.4 * 0.5},
      {"muted", [](Element& x) { x.muet = true; }, 0},
      {"no_sound_in_source", [](Element& x) { x.sourceAAudio = false; }, 0},
      {"sound_detached", [](Element& x) { x.audioDetache = true; }, 0},
      {"zero_volume", [](Element& x) { x.volume = 0; }, 0},
      {"image", [](Element& x) { x.type = TypeElement::image; }, 0},
      {"audio_clip", [](Element& x) { x.type = TypeElement::audio; x.sourceAAudio = false; }, 0.4 * 0.5},
  };
  for (const Cas& c : cas) {
    Element son = video("s", 10, 10, 4);
    son.sourceAAudio = true;
    son.volume = 0.4;
    son.fonduEntree = 2;
    // Applied after the common settings, so that a row can override one of them.
    c.regler(son);
    EXPECT_DOUBLE_EQ(volumeA(son, 1), c.attendu) << c.nom;
  }
}

// The pair is the fade-in and fade-out of the clip at the given index. A 1 s transition belongs to
// the later clip but takes 0.5 s from each side, so the first clip fades out because of its
// neighbour's transition.
TEST(FondusNoirs, HalfTheTransitionOnEachSide) {
  Element apres = video("b", 10, 10, 4);
  apres.transition = TypeTransition::noir;
  apres.dureeTransition = 1;
  Element avant = video("a", 10, 10, 4);
  Element long_ = video("c", 10, 10, 4);
  // The clip's own 0.8 s fade-in is longer than the 0.5 s from the transition. The longer one
  // wins, and they are not added up to 1.3. Being last, this clip has no fade-out.
  long_.fonduEntree = 0.8;
  long_.transition = TypeTransition::noir;
  long_.dureeTransition = 1;
  Projet p = projetDe(FormatProjet::original, {avant, apres, long_});
  const auto& elements = p.principale().elements;
  EXPECT_EQ(fondusNoirs(elements, 0), std::make_pair(0.0, 0.5));
  EXPECT_EQ(fondusNoirs(elements, 1), std::make_pair(0.5, 0.5));
  EXPECT_EQ(fondusNoirs(elements, 2), std::make_pair(0.8, 0.0));
}

// The braces of attendu read in this order: alpha, share of characters shown, dx, dy, scale.
struct CasAnimation {
  const char* nom;
  AnimationCalque entree;
  AnimationCalque sortie;
  double t;
  EtatAnimation attendu;
};
void PrintTo(const CasAnimation& c, std::ostream* out) { *out << c.nom; }

class Animation : public testing::TestWithParam<CasAnimation> {};

// Each row uses a 4 s text with a 2 s entry and a 1 s exit. Entry progress is therefore t / 2, and
// the exit runs from 3 to 4 s: t = 1 is half of the entry and t = 3.5 half of the exit.
TEST_P(Animation, GivesTheLayersState) {
  const CasAnimation& c = GetParam();
  Element e = video("t", 0, 0, 4);
  e.type = TypeElement::texte;
  e.fonduEntree = 2;
  e.fonduSortie = 1;
  e.animEntree = c.entree;
  e.animSortie = c.sortie;
  const EtatAnimation etat = etatAnimation(e, c.t);
  // The expected values are themselves computed in floating point, perhaps in another order of
  // operations, so a small tolerance replaces exact equality.
  EXPECT_NEAR(etat.alpha, c.attendu.alpha, 1e-9);
  EXPECT_NEAR(etat.caracteres, c.attendu.caracteres, 1e-9);
  EXPECT_NEAR(etat.dx, c.attendu.dx, 1e-9);
  EXPECT_NEAR(etat.dy, c.attendu.dy, 1e-9);
  EXPECT_NEAR(etat.echelle, c.attendu.echelle, 1e-9);
}

constexpr auto aucune = AnimationCalque::aucune;

INSTANTIATE_TEST_SUITE_P(
    Entrees, Animation,
    testing::Values(
        CasAnimation{"none_at_start", aucune, aucune, 0, {1, 1, 0, 0, 1}},
        CasAnimation{"typewriter_half_way", AnimationCalque::machine, aucune, 1, {1, 0.5, 0, 0, 1}},
        CasAnimation{"typewriter_start", AnimationCalque::machine, aucune, 0, {1, 0, 0, 0, 1}},
        CasAnimation{"bounce_full_alpha_at_quarter", AnimationCalque::rebond, aucune, 0.5,
                     {1, 1, 0, 0, std::max(0.0, 1 + 2.70158 * std::pow(-0.75, 3) + 1.70158 * 0.5625)}},
        CasAnimation{"bounce_overshoots", AnimationCalque::rebond, aucune, 1.6,
                     {1, 1, 0, 0, 1 + 2.70158 * std::pow(-0.2, 3) + 1.70158 * 0.04}},
        CasAnimation{"bounce_settles", AnimationCalque::rebond, aucune, 2, {1, 1, 0, 0, 1}},
        CasAnimation{"zoom_in_half", AnimationCalque::zoomAvant, aucune, 1, {0.5, 1, 0, 0, 0.6 + 0.4 * 0.875}},
        CasAnimation{"zoom_out_half", AnimationCalque::zoomArriere, aucune, 1, {0.5, 1, 0, 0, 1.4 - 0.4 * 0.875}},
        CasAnimation{"fade_half", AnimationCalque::fondu, aucune, 1, {0.5, 1, 0, 0, 1}},
        CasAnimation{"slide_up_starts_below", AnimationCalque::glisserHaut, aucune, 0, {0, 1, 0, 0.08, 1}},
        CasAnimation{"slide_down_half", AnimationCalque::glisserBas, aucune, 1, {0.5, 1, 0, -0.08 * 0.125, 1}},
        CasAnimation{"slide_left_half", AnimationCalque::glisserGauche, aucune, 1, {0.5, 1, 0.08 * 0.125, 0, 1}},
        CasAnimation{"slide_right_half", AnimationCalque::glisserDroite, aucune, 1, {0.5, 1, -0.08 * 0.125, 0, 1}},
        CasAnimation{"exit_fade_half", aucune, AnimationCalque::fondu, 3.5, {0.5, 1, 0, 0, 1}},
        CasAnimation{"exit_typewriter", aucune, AnimationCalque::machine, 3.75, {1, 0.25, 0, 0, 1}},
        CasAnimation{"exit_zoom_out_half", aucune, AnimationCalque::zoomArriere, 3.5, {0.5, 1, 0, 0, 1.4 - 0.4 * 0.875}},
        CasAnimation{"exit_slide_up_end", aucune, AnimationCalque::glisserHaut, 4, {0, 1, 0, -0.08, 1}},
        CasAnimation{"exit_slide_right_half", aucune, AnimationCalque::glisserDroite, 3.5, {0.5, 1, 0.01, 0, 1}},
        // Entry and exit overlapping at 3.5 s of a 4 s clip whose entry lasts 2 s: the entry is over.
        CasAnimation{"entry_and_exit_combine", AnimationCalque::glisserGauche, AnimationCalque::glisserGauche, 3.5,
                     {0.5, 1, -0.01, 0, 1}}),
    [](const auto& info) { return std::string(info.param.nom); });

// Both effects last the whole 1 s clip. At 0.25 s the zoom gives alpha 0.25 and its scale, while
// the exit typewriter has 0.75 of its time left and so shows 0.75 of the characters without
// touching alpha.
TEST(Animation, OverlappingEntryAndExitMultiply) {
  Element e = video("t", 0, 0, 1);
  e.type = TypeElement::texte;
  e.fonduEntree = 1;
  e.fonduSortie = 1;
  e.animEntree = AnimationCalque::zoomAvant;
  e.animSortie = AnimationCalque::machine;
  const EtatAnimation etat = etatAnimation(e, 0.25);
  EXPECT_NEAR(etat.alpha, 0.25, 1e-12);
  EXPECT_NEAR(etat.caracteres, 0.75, 1e-12);
  EXPECT_NEAR(etat.echelle, 0.6 + 0.4 * adoucir(0.25), 1e-12);
}

TEST(Export, QualitiesAndResolutions) {
  struct Qualite {
    QualiteExport valeur;
    const char* etiquette;
    int crf;
    int audio;
    double facteur;
  };
  const Qualite qualites[] = {{QualiteExport::compacte, "Compacte", 26, 96, 0.016},
                              {QualiteExport::standard, "Standard", 23, 128, 0.021},
                              {QualiteExport::haute, "Haute", 20, 128, 0.028}};
  // Must stop the test on failure: the loop below indexes the list of values by the table's own
  // count.
  ASSERT_EQ(valeursDe<QualiteExport>().size(), std::size(qualites));
  for (std::size_t i = 0; i < std::size(qualites); ++i) {
    const Qualite& q = qualites[i];
    EXPECT_EQ(valeursDe<QualiteExport>()[i], q.valeur);
    EXPECT_EQ(etiquette(q.valeur), QString::fromUtf8(q.etiquette));
    EXPECT_EQ(crf(q.valeur), q.crf);
    EXPECT_EQ(debitAudio(q.valeur), q.audio);
    EXPECT_DOUBLE_EQ(facteurTaille(q.valeur), q.facteur);
  }
  // A target side of 0 goes with the original resolution, where there is no size to reduce to. The
  // rows follow the order of valeursDe, which the loop checks by index.
  const std::tuple<ResolutionExport, const char*, int> resolutions[] = {{ResolutionExport::originale, "Originale", 0},
                                                                       {ResolutionExport::p1080, "1080p", 1080},
                                                                       {ResolutionExport::p720, "720p", 720},
                                                                       {ResolutionExport::p480, "480p", 480}};
  for (std::size_t i = 0; i < std::size(resolutions); ++i) {
    const auto& [valeur, texte, cote] = resolutions[i];
    EXPECT_EQ(valeursDe<ResolutionExport>()[i], valeur);
    EXPECT_EQ(etiquette(valeur), QString::fromUtf8(texte));
    EXPECT_EQ(coteCible(valeur), cote);
  }
}

TEST(Export, OutputFrameRate) {
  struct Cas {
    const char* nom;
    std::vector<double> cadences;
    int maximum;
    int attendu;
  };
  const Cas cas[] = {
      {"capped", {59.94, 25}, 30, 30},
      {"below_maximum", {24}, 60, 24},
      {"unknown", {0}, 30, 30},
      {"rounded", {29.97}, 60, 30},
      {"at_least_one", {0.2}, 30, 1},
  };
  for (const Cas& c : cas) {
    std::vector<Element> clips;
    for (double cadence : c.cadences) {
      Element v = video("v", 640, 360);
      v.cadenceSource = cadence;
      clips.push_back(v);
    }
    // Added to each row: if its rate counted, the 24 fps row with a maximum of 60 would give 60.
    Element image = video("i", 640, 360);
    image.type = TypeElement::image;
    image.cadenceSource = 120;  // only videos count
    clips.push_back(image);
    EXPECT_EQ(cadenceSortie(projetDe(FormatProjet::original, clips), c.maximum), c.attendu) << c.nom;
  }
}

// The resolution sets the short side and only reduces: 1280x720 stays as it is under 1080p. For
// 1080x1920 at 480p the long side is 1920 * 480 / 1080 = 853.3, taken down to the even 852.
TEST(Export, OutputSize) {
  const std::tuple<QSize, ResolutionExport, QSize> cas[] = {
      {{1920, 1080}, ResolutionExport::p720, {1280, 720}},   {{1920, 1080}, ResolutionExport::p1080, {1920, 1080}},
      {{1080, 1920}, ResolutionExport::p480, {480, 852}},    {{1280, 720}, ResolutionExport::p1080, {1280, 720}},
      {{1001, 601}, ResolutionExport::originale, {1000, 600}}, {{2560, 1440}, ResolutionExport::p1080, {1920, 1080}},
  };
  for (const auto& [taille, resolution, attendu] : cas)
    EXPECT_EQ(tailleSortie(taille, resolution), attendu) << taille.width() << "x" << taille.height();
}

TEST(Export, SizeEstimate) {
  // Picture bits per second at 30 fps: 580608. With 128000 for the sound, 10 s come to 708608 * 10
  // / 8 = 885760 bytes. Other rates scale the picture's part by (rate / 30) to the power 0.6, so
  // 60 fps costs about 1.52 times as much and not twice.
  const double pixels = 1280.0 * 720 * 30 * 0.021;
  struct Cas {
    double cadence;
    QualiteExport qualite;
    double secondes;
    double attendu;
  };
  const Cas cas[] = {
      {30, QualiteExport::standard, 10, (pixels + 128000) * 10 / 8},
      {60, QualiteExport::standard, 10, (pixels * std::pow(2, 0.6) + 128000) * 10 / 8},
      {15, QualiteExport::standard, 10, (pixels * std::pow(0.5, 0.6) + 128000) * 10 / 8},
      {30, QualiteExport::compacte, 0, 0},
  };
  for (const Cas& c : cas)
    EXPECT_EQ(estimerTaille(c.cadence, 1280, 720, c.qualite, c.secondes), std::llround(c.attendu)) << c.cadence;
  // The sound's share does not depend on the picture.
  EXPECT_EQ(estimerTaille(30, 2, 2, QualiteExport::compacte, 8) - estimerTaille(30, 2, 2, QualiteExport::compacte, 0),
            std::llround((4 * 30 * 0.016 + 96000) * 8 / 8));
}

// Time is cut and not rounded: 5.46 s shows ",4" and 59.99 s stays at 0:59. Minutes get two digits
// only once there are hours, and hours are not wrapped at 24, as in 30:01:01. Negative, NaN and
// infinite times show as zero.
TEST(Formats, TimeTexts) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::tuple<double, bool, const char*> cas[] = {
      {3600 + 120 + 5.46, true, "1:02:05,4"}, {-3, true, "0:00,0"},     {59.99, false, "0:59"},
      {5.3, true, "0:05,3"},                  {760, true, "12:40,0"},   {3600 + 9, false, "1:00:09"},
      {nan, true, "0:00,0"},                  {0.09, true, "0:00,0"},   {36000 * 3 + 61, false, "30:01:01"},
      {std::numeric_limits<double>::infinity(), false, "0:00"},
  };
  for (const auto& [secondes, dixiemes, attendu] : cas)
    EXPECT_EQ(formatTemps(secondes, dixiemes), QString::fromUtf8(attendu)) << secondes;
}

// The unit is chosen from the exact byte count before rounding, so one byte short of a unit still
// shows as 1024 of the smaller one. Ko has no decimals, Mo one and Go two; a negative count shows
// as 0 Ko.
TEST(Formats, ByteTexts) {
  const std::pair<std::int64_t, const char*> cas[] = {
      {524288, "512 Ko"},        {1048575, "1024 Ko"},      {1048576, "1,0 Mo"},       {3565158, "3,4 Mo"},
      {1073741823, "1024,0 Mo"}, {1073741824, "1,00 Go"},   {1342177280, "1,25 Go"},   {0, "0 Ko"},
      {-5, "0 Ko"},
  };
  for (const auto& [octets, attendu] : cas) EXPECT_EQ(formatOctets(octets), QString::fromUtf8(attendu)) << octets;
}

// Values are rounded here, unlike the times: 1.26 gives 1,3. No thousands separator appears, and
// -0.04, which rounds to zero, must lose its minus sign.
TEST(Formats, DecimalCommaWithoutLocale) {
  const std::tuple<double, int, const char*> cas[] = {{1.26, 1, "1,3"}, {1234567.5, 1, "1234567,5"}, {-0.04, 1, "0,0"},
                                                      {-2.5, 2, "-2,50"}, {3, 0, "3"}};
  for (const auto& [valeur, decimales, attendu] : cas)
    EXPECT_EQ(decimalVirgule(valeur, decimales), QString::fromUtf8(attendu)) << valeur;
}

}  // namespace
