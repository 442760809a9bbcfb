#pragma once

#include "enumerations.h"
#include "json_montage.h"

#include <QString>

#include <cstdint>

// The style and text of a text clip.
struct StyleTexte {
  QString texte;
  QString police;  // empty: the system font
  double taille = 0.07;  // fraction of the canvas height
  std::int64_t couleur = 0xFFFFFFFF;
  bool gras = false;
  bool italique = false;
  AlignementTexte alignement = AlignementTexte::centre;
  double contour = 0;  // outline width as a fraction of the font size
  std::int64_t couleurContour = 0xFF000000;
  bool ombre = false;
  bool fond = false;  // rounded box behind the text
  std::int64_t couleurFond = 0xCC000000;

  void toJson(EcrivainJson& sortie) const;
  static StyleTexte fromJson(ValeurJson carte);
  // A copy made through the JSON form, so that it follows the read rules.
  StyleTexte copie() const;

  bool operator==(const StyleTexte&) const = default;
};
