#pragma once

#include <optional>

// How the editor screen shares its room, for its width and height and the user's choices (none
// while the user has not chosen).
struct DispositionEditeur {
  bool medias = false;
  double largeurMedias = 0;
  bool large = false;  // wide enough for the properties panel on its own
  bool proprietes = false;
  double largeurProprietes = 0;
  double maximumTimeline = 0;
  double hauteurTimeline = 0;
};

enum class PanneauEditeur { medias, proprietes };

// `apercuMinimum`: the narrowest the preview with its transport may be. Where both panels would
// leave it less, the one shown last (`dernier`) stays and the other hides; a panel alone that would
// leave it less narrows.
DispositionEditeur disposerEditeur(double largeur, double hauteur, std::optional<bool> panneauGauche,
                                   std::optional<bool> panneauDroit, std::optional<double> hauteurTimeline,
                                   double apercuMinimum = 0, PanneauEditeur dernier = PanneauEditeur::proprietes);

// The timeline's height after the handle moved by `deplacement` (upward is negative), kept within
// 200..the maximum.
double hauteurApresPoignee(double hauteurMontree, double deplacement, double maximum);

// The top bar's forms for its own width: the save status as an icon below 1150, no format menu and
// an export button without label below 760.
struct FormeBarreHaut {
  bool statutCompact = false;
  bool etroite = false;
};
FormeBarreHaut formeBarreHaut(double largeur);
