/*
 * Checks the editor's layout arithmetic from plain numbers, with no window opened. disposerEditeur
 * takes the window's width and height plus optional user choices, where std::nullopt means no
 * choice was made, and the tables pin both sides of its thresholds. The other tests pin the
 * timeline's drag handle and the narrow and compact forms of the top bar.
 */
#include <gtest/gtest.h>

#include <app/editeur/ecrans/disposition_editeur.h>

namespace {

TEST(DisposerEditeur, PanneauxSelonLaLargeur) {
  // The media library opens from 900 wide and the properties from 1000. The expected widths fit 20
  // % and 21 % of the window, held to 240-360 and 280-380: 1500 gives 300 and 315, while 2000
  // would give 400 and 420 and stops at 360 and 380.
  const struct {
    double largeur;
    bool medias;
    bool proprietes;
    double largeurMedias;
    double largeurProprietes;
  } cas[] = {
      {899, false, false, 240, 280}, {900, true, false, 240, 280},   {999, true, false, 240, 280},
      {1000, true, true, 240, 280},  {1500, true, true, 300, 315},   {2000, true, true, 360, 380},
  };
  for (const auto& c : cas) {
    const DispositionEditeur d = disposerEditeur(c.largeur, 800, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(d.medias, c.medias) << c.largeur;
    EXPECT_EQ(d.proprietes, c.proprietes) << c.largeur;
    EXPECT_EQ(d.large, c.largeur >= 1000) << c.largeur;
    EXPECT_DOUBLE_EQ(d.largeurMedias, c.largeurMedias) << c.largeur;
    EXPECT_DOUBLE_EQ(d.largeurProprietes, c.largeurProprietes) << c.largeur;
  }
}

TEST(DisposerEditeur, LeChoixDeLUtilisateurPasseAvant) {
  const DispositionEditeur etroit = disposerEditeur(800, 800, true, true, std::nullopt);
  EXPECT_TRUE(etroit.medias);
  EXPECT_TRUE(etroit.proprietes);
  // Forcing both panels open does not make the layout count as large: at 800 the flag still
  // follows the width.
  EXPECT_FALSE(etroit.large);
  const DispositionEditeur large = disposerEditeur(1600, 800, false, false, std::nullopt);
  EXPECT_FALSE(large.medias);
  EXPECT_FALSE(large.proprietes);
}

// With a preview at least 216 wide: both panels stand side by side only where it keeps that room,
// else the one shown last stays; a panel alone narrows for it.
TEST(DisposerEditeur, LePanneauMontreEnDernierResteQuandLesDeuxNeTiennentPas) {
  // The widths fit one more pixel for each panel shown: 240 + 280 + 216 + 2 = 738 is the first
  // width with both, and the properties alone at 460 get 460 - 216 - 1 = 243.
  const struct {
    double largeur;
    PanneauEditeur dernier;
    bool medias, proprietes;
    double largeurMedias, largeurProprietes;
  } cas[] = {
      {460, PanneauEditeur::proprietes, false, true, 240, 243},
      {460, PanneauEditeur::medias, true, false, 240, 280},
      {520, PanneauEditeur::proprietes, false, true, 240, 280},
      {737, PanneauEditeur::medias, true, false, 240, 280},
      {738, PanneauEditeur::medias, true, true, 240, 280},
      {1200, PanneauEditeur::proprietes, true, true, 240, 280},
  };
  for (const auto& c : cas) {
    const DispositionEditeur d = disposerEditeur(c.largeur, 800, true, true, std::nullopt, 216, c.dernier);
    EXPECT_EQ(d.medias, c.medias) << c.largeur;
    EXPECT_EQ(d.proprietes, c.proprietes) << c.largeur;
    EXPECT_DOUBLE_EQ(d.largeurMedias, c.largeurMedias) << c.largeur;
    EXPECT_DOUBLE_EQ(d.largeurProprietes, c.largeurProprietes) << c.largeur;
  }
}

TEST(DisposerEditeur, HauteurDeLaTimeline) {
  // The expected maximum fits the height less 300, but at least 220; the default is 0.38 of the
  // height, held to 250-520 and then to that maximum. At 400 high, 152 rises to 250 and the
  // maximum brings it down to 220.
  const struct {
    const char* cas;
    double hauteur;
    std::optional<double> choisie;
    double maximum;
    double attendue;
  } cas[] = {
      {"fenêtre basse : maximum 220, défaut 220", 400, std::nullopt, 220, 220},
      {"défaut 0,38 H", 1000, std::nullopt, 700, 380},
      {"défaut au moins 250", 600, std::nullopt, 300, 250},
      {"défaut au plus 520", 2000, std::nullopt, 1700, 520},
      {"choisie, gardée sous le maximum", 800, 900, 500, 500},
      {"choisie, jamais sous 200", 800, 120, 500, 200},
      {"choisie dans les bornes", 800, 333, 500, 333},
  };
  for (const auto& c : cas) {
    const DispositionEditeur d = disposerEditeur(1200, c.hauteur, std::nullopt, std::nullopt, c.choisie);
    EXPECT_DOUBLE_EQ(d.maximumTimeline, c.maximum) << c.cas;
    EXPECT_DOUBLE_EQ(d.hauteurTimeline, c.attendue) << c.cas;
  }
}

TEST(HauteurApresPoignee, VersLeHautGrandit) {
  // A negative offset is a move up, so it is subtracted: 300 + 30 = 330. The result stays between
  // 200 and the given maximum: 490 + 30 stops at 500, and 210 - 30 at 200.
  EXPECT_DOUBLE_EQ(hauteurApresPoignee(300, -30, 500), 330);
  EXPECT_DOUBLE_EQ(hauteurApresPoignee(300, 30, 500), 270);
  EXPECT_DOUBLE_EQ(hauteurApresPoignee(490, -30, 500), 500);
  EXPECT_DOUBLE_EQ(hauteurApresPoignee(210, 30, 500), 200);
}

TEST(FormeBarreHaut, SeuilsDeLargeur) {
  const struct {
    double largeur;
    bool compact;
    bool etroite;
  } cas[] = {{759, true, true}, {760, true, false}, {1149, true, false}, {1150, false, false}};
  for (const auto& c : cas) {
    const FormeBarreHaut f = formeBarreHaut(c.largeur);
    EXPECT_EQ(f.statutCompact, c.compact) << c.largeur;
    EXPECT_EQ(f.etroite, c.etroite) << c.largeur;
  }
}

}  // namespace
