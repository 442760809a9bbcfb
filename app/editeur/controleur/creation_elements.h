#pragma once

#include <app/editeur/modele/element.h>
#include <app/editeur/ffmpeg/sondage.h>
#include <app/editeur/modele/style_texte.h>

#include <QString>

#include <array>
#include <optional>

// A file's kind, by the extension of its name.
enum class GenreFichier { video, image, audio, inconnu };

// Only the text after the last point of the path counts, in any case; a path without a point is
// `inconnu`.
GenreFichier genreDe(const QString& chemin);
// The last component of the path, split at both slashes and backslashes.
QString nomDeFichier(const QString& chemin);

// A preset of text clips: its name and the style it makes.
struct PresetTexte {
  QString nom;
  StyleTexte (*style)();
};

// The eight text presets, in the order they are offered; the first one is the default style of
// new text clips.
extern const std::array<PresetTexte, 8> kStylesTexte;

// New clips with every field set. `superposition`: the clip goes to an overlay track, where a
// picture starts smaller.
Element elementImage(const QString& chemin, const InfosMedia& infos, bool superposition = false);
Element elementVideo(const QString& chemin, const InfosMedia& infos, bool superposition = false,
                     std::optional<QString> metadonnees = std::nullopt);
Element elementSon(const QString& chemin, const InfosMedia& infos);
Element elementTexte(StyleTexte style, double debut);
// A piece of the built-in music, looping under the project.
Element elementMusique(const QString& titre, const QString& chemin, double dureePiece, double debut, double duree,
                       double fonduSortie);
