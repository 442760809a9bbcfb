#pragma once

// The track zone laid out for one paint: track rows, the visible clip boxes, the transition
// badges and the markers, computed once from the project and the view, then painted or hit.
// Rows start at the sum of the heights of the tracks above; the rows scroll by `decalage`.

#include "peintres_timeline.h"
#include <app/editeur/modele/projet.h>

#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

enum class ModeGlisse { deplacer, rognerDebut, rognerFin };

// What the zone shows of a clip drag.
struct GlisseVue {
  QString id;
  ModeGlisse mode = ModeGlisse::deplacer;
  double debut = 0;       // the clip's start when the drag began
  double deplacement = 0; // pointer travel in pixels
  bool lance = false;
};

struct VueZone {
  const Projet* projet = nullptr;
  double zoom = 60;
  double defilement = 0;
  double largeurVisible = 800;
  double hauteur = 0;   // the zone's visible height
  double decalage = 0;  // vertical scroll of the rows
  std::optional<QString> selection;
  std::optional<GlisseVue> glisse;
  std::optional<QString> pisteCible;
  std::optional<int> indexInsertion;
  std::optional<QPointF> repereDepot;
};

struct BoiteClip {
  const Element* element = nullptr;
  const Piste* piste = nullptr;
  QRectF rect;           // in the zone
  double cache = 0;      // pixels of the clip left of the box
  bool bordGauche = true;
  bool bordDroit = true;
  bool selectionnee = false;
  bool glissee = false;
  bool verrouillee = false;
};

struct Pastille {
  const Element* element = nullptr;
  QPointF centre;
};

// The top of a track's row in the rows' content; the rows' total height for an unknown id.
double yDe(const Projet& projet, const QString& idPiste);
// The track whose row holds content y (top included), or none.
const Piste* pisteA(const Projet& projet, double y);
double hauteurRangs(const Projet& projet);

std::vector<BoiteClip> boitesClips(const VueZone& vue);
std::vector<Pastille> pastilles(const VueZone& vue);  // none while a clip is dragged
// The x of the white insertion bar of a main-track reorder.
std::optional<double> xInsertion(const VueZone& vue);

void peindreZone(QPainter& p, const VueZone& vue, const MediasTimeline& medias, const CouleursTimeline& couleurs);

// What lies under a zone point, badges first, then handles, then clip bodies.
struct Touche {
  enum class Sorte { vide, clip, poigneeDebut, poigneeFin, pastille } sorte = Sorte::vide;
  QString id;
};
Touche toucher(const VueZone& vue, QPointF point);

inline constexpr double kLargeurPoignee = 9;
inline constexpr double kDiametrePastille = 22;
