/*
 * Shares the editor window between side panels, preview and timeline by arithmetic alone, from its
 * size and the user's optional choices. A choice left unset falls back to a rule on the width or
 * height. When two panels do not fit, one is hidden first, then what remains is narrowed.
 */
#include "disposition_editeur.h"

#include <algorithm>

DispositionEditeur disposerEditeur(double largeur, double hauteur, std::optional<bool> panneauGauche,
                                   std::optional<bool> panneauDroit, std::optional<double> hauteurTimeline,
                                   double apercuMinimum, PanneauEditeur dernier) {
  DispositionEditeur d;
  d.medias = panneauGauche.value_or(largeur >= 900);
  d.largeurMedias = std::clamp(0.2 * largeur, 240.0, 360.0);
  d.large = largeur >= 1000;
  d.proprietes = panneauDroit.value_or(d.large);
  d.largeurProprietes = std::clamp(0.21 * largeur, 280.0, 380.0);
  // Each panel shown takes its width and a 1-pixel divider.
  if (d.medias && d.proprietes && largeur - d.largeurMedias - d.largeurProprietes - 2 < apercuMinimum) {
    (dernier == PanneauEditeur::medias ? d.proprietes : d.medias) = false;
  }
  const double libre = std::max(0.0, largeur - 1 - apercuMinimum);
  if (d.medias) d.largeurMedias = std::min(d.largeurMedias, libre);
  if (d.proprietes) d.largeurProprietes = std::min(d.largeurProprietes, libre);
  // The floor of 220 keeps the clamp below ordered: a window 400 high gives 220, so the default of
  // 250 becomes 220.
  d.maximumTimeline = std::max(220.0, hauteur - 300);
  const double voulue = hauteurTimeline.value_or(std::clamp(0.38 * hauteur, 250.0, 520.0));
  d.hauteurTimeline = std::clamp(voulue, 200.0, d.maximumTimeline);
  return d;
}

// The inner max keeps the clamp's bounds in order when the maximum is under 200.
double hauteurApresPoignee(double hauteurMontree, double deplacement, double maximum) {
  return std::clamp(hauteurMontree - deplacement, 200.0, std::max(200.0, maximum));
}

FormeBarreHaut formeBarreHaut(double largeur) { return {largeur < 1150, largeur < 760}; }
