#pragma once

// The timeline's layout constants and the arithmetic of its frame: seconds to pixels, scroll
// bounds, zoom about an anchor, fitting, edge scrolling, playback follow and the scroll bars.
// A time t lies at x = t × zoom − defilement in the track zone.

#include <app/editeur/modele/enumerations.h>

#include <QString>

#include <optional>

namespace timeline {
inline constexpr double kLargeurEntetes = 172;  // the track headers' column
inline constexpr double kMargeDroite = 10;      // holds the vertical scroll bar
inline constexpr double kHauteurRegle = 26;
inline constexpr double kHauteurBarre = 40;     // the toolbar
inline constexpr double kEpaisseurBarre = 10;   // scroll bars
inline constexpr double kZoomMin = 2;
inline constexpr double kZoomMax = 600;
inline constexpr double kZoomDepart = 60;
inline constexpr double kBandeBord = 36;        // edge scrolling starts this far from an edge
inline constexpr double kDepassement = 60;      // the scroll may reach this far past the content
inline constexpr double kAimantPixels = 8;      // snapping tolerance
inline constexpr double kSeuilGlisse = 3;       // a press becomes a drag beyond this distance
inline constexpr int kDoubleClicMs = 380;
inline constexpr double kLargeurTemps = 700;    // the toolbar shows the time from this width
inline constexpr double kLargeurCurseur = 860;  // and the zoom slider from this one
}  // namespace timeline

// A track's row height by its kind.
double hauteurPiste(TypePiste type);

// What the add-track menu offers, in its order.
enum class GenrePiste { principale, incrustation, image, texte, audio };
QString texteGenre(GenrePiste genre);
QString iconeGenre(GenrePiste genre);  // an icon name of the application's icon font

// The track zone's width for a body `largeurCorps` wide.
double largeurVisiblePour(double largeurCorps);
// The content's width: the project and 10 s more, 30 s at least.
double largeurContenu(double duree, double zoom);
// The scroll kept within 0 .. content − visible + 60.
double bornerDefilement(double defilement, double duree, double zoom, double largeurVisible);
// The scroll step for a pointer at zone x near an edge (0 away from the edges), before bounds.
double pasAuBord(double x, double largeurVisible, double defilement);

struct Cadrage {
  double zoom = timeline::kZoomDepart;
  double defilement = 0;
  bool operator==(const Cadrage&) const = default;
};

// Zoom by `facteur` keeping the time under `ancrage` (a zone x) in place; without an anchor, the
// playhead's x within the visible width.
Cadrage zoomer(Cadrage depart, double facteur, std::optional<double> ancrage, double tete, double duree,
               double largeurVisible);
// The whole project within the visible width, scrolled to its start.
Cadrage ajuster(double duree, double largeurVisible);
// The scroll during playback when the playhead leaves the view or nears its right edge: the
// playhead then lands 40 px from the left. None while it stays in view.
std::optional<double> suivreTete(double tete, Cadrage cadrage, double largeurVisible);

// A scroll bar's thumb along a track of `longueur`: its start and its length.
struct Pouce {
  double debut = 0;
  double longueur = 0;
  bool operator==(const Pouce&) const = default;
};
Pouce pouceHorizontal(double longueur, double contenu, double largeurVisible, double defilement);
// The scroll after dragging the horizontal thumb by dx.
double glisserPouceHorizontal(double longueur, double contenu, double largeurVisible, double defilement, double dx);
// None when the rows cannot scroll (no extent).
std::optional<Pouce> pouceVertical(double longueur, double vue, double etendueMax, double decalage);
double glisserPouceVertical(double longueur, double vue, double etendueMax, double decalage, double dy);

// The ruler's labelled step: the first of 0.1 s … 3600 s at least 70 px wide.
double pasRegle(double zoom);
