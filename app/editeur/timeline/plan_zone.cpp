/*
 * Turns a project and its view state (zoom, scrolls, drag, drop target) into clip boxes,
 * transition badges and an insertion mark, then paints them or finds what lies under a point.
 * Painting and hit testing both go through boitesClips and pastilles, so what can be grabbed
 * follows what is drawn. Boxes come back in painting order with the dragged one last; peindreZone
 * walks them forwards and toucher backwards. Everything is recomputed from the VueZone at each
 * call, except the badge images, which are cached. Boxes and badges hold pointers into the project
 * and must not outlive a change to it.
 */
#include "plan_zone.h"

#include <app/editeur/modele/edition.h>
#include <app/apparence/icones.h>
#include "mesures_timeline.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

// The result is measured from the top of the first row, before the vertical scroll, so callers
// subtract `decalage`. An unknown id yields the total height, just below the last row.
double yDe(const Projet& projet, const QString& idPiste) {
  double y = 0;
  for (const auto& piste : projet.pistes) {
    if (piste->id == idPiste) return y;
    y += hauteurPiste(piste->type);
  }
  return y;
}

double hauteurRangs(const Projet& projet) {
  double y = 0;
  for (const auto& piste : projet.pistes) y += hauteurPiste(piste->type);
  return y;
}

// Takes y in row coordinates, with the vertical scroll already added. Each row includes its top
// and excludes its bottom, so a shared border belongs to the lower row; outside the rows the
// answer is null.
const Piste* pisteA(const Projet& projet, double y) {
  double haut = 0;
  for (const auto& piste : projet.pistes) {
    const double bas = haut + hauteurPiste(piste->type);
    if (y >= haut && y < bas) return piste.get();
    haut = bas;
  }
  return nullptr;
}

std::vector<BoiteClip> boitesClips(const VueZone& vue) {
  std::vector<BoiteClip> boites;
  if (!vue.projet) return boites;
  const Projet& projet = *vue.projet;
  const double z = vue.zoom;
  const double s = vue.defilement;
  const Piste* cible = vue.pisteCible ? projet.piste(*vue.pisteCible) : nullptr;
  double y0 = -vue.decalage;
  for (const auto& piste : projet.pistes) {
    const double hp = hauteurPiste(piste->type);
    const bool principale = piste->type == TypePiste::principale;
    const bool enVue = y0 + hp >= 0 && y0 <= vue.hauteur;
    for (const auto& e : piste->elements) {
      // A pressed clip counts as dragged only once the move has really begun (`lance`); trimming
      // modes never qualify.
      const bool glissee = vue.glisse && vue.glisse->id == e->id && vue.glisse->mode == ModeGlisse::deplacer &&
                           vue.glisse->lance;
      double x = e->debut * z - s;
      double haut = y0 + 3;
      double hauteurRang = hp;
      // A main-track clip follows the pointer by a pixel offset from its starting time and stays
      // in its own row. Clips of other tracks take x from their current `debut` and change row
      // through `cible`.
      if (glissee && principale) {
        x = vue.glisse->debut * z - s + vue.glisse->deplacement;
      } else if (glissee && cible) {
        haut = yDe(projet, cible->id) - vue.decalage + 3;
        hauteurRang = hauteurPiste(cible->type);
      }
      // Rows out of sight show nothing but a clip dragged into another row.
      if (!enVue && !glissee) continue;
      const double x2 = x + e->duree * z;
      // Boxes entirely more than 40 px outside the view are dropped, which leaves slack for
      // outlines and handles.
      if (x2 < -40 || x > vue.largeurVisible + 40) continue;
      // A box is cut to 20 px beyond the view, however long the clip. With x = −500, x2 = 300 and
      // a view 800 px wide, m is −20, the width 320 and `cache` 480, so peindreClip knows how much
      // lies to the left.
      const double m = std::max(x, -20.0);
      const double r = std::min(vue.largeurVisible + 20, x2);
      BoiteClip boite;
      boite.element = e.get();
      boite.piste = piste.get();
      // The 2 px minimum keeps very short clips visible and stops the width going negative for a
      // clip that ends between −40 and −20.
      boite.rect = QRectF(m, haut, std::max(2.0, r - m), hauteurRang - 6);
      boite.cache = m - x;
      // An edge counts as shown only if the cut left it in place; half a pixel absorbs rounding.
      // Rounded corners and handles depend on these two flags.
      boite.bordGauche = x >= m - 0.5;
      boite.bordDroit = x2 <= r + 0.5;
      boite.selectionnee = vue.selection && *vue.selection == e->id;
      boite.glissee = glissee;
      boite.verrouillee = piste->verrouillee;
      boites.push_back(boite);
    }
    y0 += hp;
  }
  // The dragged clip is painted last, over the others.
  std::stable_partition(boites.begin(), boites.end(), [](const BoiteClip& b) { return !b.glissee; });
  return boites;
}

std::vector<Pastille> pastilles(const VueZone& vue) {
  std::vector<Pastille> liste;
  // Badges vanish during a drag, and with them their hit areas, since toucher uses the same list.
  if (!vue.projet || vue.glisse) return liste;
  const Projet& projet = *vue.projet;
  const Piste& principale = projet.principale();
  const double haut = yDe(projet, principale.id) - vue.decalage;
  const auto& elements = principale.elements;
  // Clip j carries the transition from clip j − 1, so the first clip has no badge.
  for (int j = 1; j < int(elements.size()); ++j) {
    const Element& e = *elements[j];
    const bool chevauche = e.transition == TypeTransition::enchaine || e.transition == TypeTransition::glissement;
    // These two kinds overlap the clips, so the badge sits in the middle of the overlap. With
    // debut 10 s, d = 1 s, zoom 60 and no scroll, x is 630; other kinds sit at the cut itself.
    const double d = chevauche ? dureeTransitionEffective(elements, j) : 0;
    const double x = (e.debut + d / 2) * vue.zoom - vue.defilement;
    if (x < -12 || x > vue.largeurVisible + 12) continue;
    // 37 is half of the 74 px height that peindreZone gives the insertion bar in the same row.
    liste.push_back({&e, QPointF(x, haut + 37)});
  }
  return liste;
}

std::optional<double> xInsertion(const VueZone& vue) {
  if (!vue.projet || !vue.indexInsertion) return std::nullopt;
  double t = 0;
  int compte = 0;
  for (const auto& e : vue.projet->principale().elements) {
    // The index counts clips without the dragged one, as if it were already lifted out. With clips
    // of 4, 3 and 5 s, the first dragged and an index of 1, t is 3 s.
    if (vue.glisse && e->id == vue.glisse->id) continue;
    // An index past the last clip puts the mark after all of them.
    if (compte++ >= *vue.indexInsertion) break;
    t += e->duree;
  }
  // Moves back half the width of the 3 px bar so that it is centred on the junction.
  return t * vue.zoom - vue.defilement - 1.5;
}

namespace {

QColor couleurGenre(const Element& e, const Piste& piste) {
  switch (e.type) {
    case TypeElement::video: return piste.type == TypePiste::principale ? QColor(53, 83, 201) : QColor(35, 126, 140);
    case TypeElement::image: return QColor(140, 92, 46);
    case TypeElement::texte: return QColor(156, 63, 134);
    case TypeElement::audio: return QColor(38, 131, 79);
  }
  return QColor(53, 83, 201);
}

// A rectangle rounded on its shown edges only.
QPainterPath contour(const QRectF& r, double rayon, bool gauche, bool droit) {
  QPainterPath chemin;
  // With both ends shown Qt's own rounded rectangle does; the branches below trace one rounded
  // side and leave the cut side straight.
  if (gauche && droit) {
    chemin.addRoundedRect(r, rayon, rayon);
    return chemin;
  }
  const double d = 2 * rayon;
  if (gauche) {
    chemin.moveTo(r.right(), r.top());
    chemin.lineTo(r.left() + rayon, r.top());
    // arcTo measures angles anticlockwise from three o'clock: from 90°, a sweep of +90 runs from
    // the top of the circle to its left. The right-hand branch goes clockwise, hence its negative
    // sweeps.
    chemin.arcTo(QRectF(r.left(), r.top(), d, d), 90, 90);
    chemin.lineTo(r.left(), r.bottom() - rayon);
    chemin.arcTo(QRectF(r.left(), r.bottom() - d, d, d), 180, 90);
    chemin.lineTo(r.right(), r.bottom());
  } else if (droit) {
    chemin.moveTo(r.left(), r.top());
    chemin.lineTo(r.right() - rayon, r.top());
    chemin.arcTo(QRectF(r.right() - d, r.top(), d, d), 90, -90);
    chemin.lineTo(r.right(), r.bottom() - rayon);
    chemin.arcTo(QRectF(r.right() - d, r.bottom() - d, d, d), 0, -90);
    chemin.lineTo(r.left(), r.bottom());
  } else {
    chemin.addRect(r);
    return chemin;
  }
  // The closing segment is the straight, cut side.
  chemin.closeSubpath();
  return chemin;
}

// Fills a rectangle rounded on its shown edges row by row, with the pixels a path fill would cover: a
// handful of rectangles, far cheaper than a path for the small bars drawn at every clip's ends.
void remplirArrondi(QPainter& p, const QRectF& r, double rayon, bool gauche, bool droit, const QColor& couleur) {
  const int rangs = int(std::ceil(rayon));
  for (int i = 0; i < rangs; ++i) {
    const double dy = rayon - (i + 0.5);
    // Inset of the circle at the middle of row i. For a radius of 5 the rounded insets are 3, 1,
    // 1, 0 and 0 px from the edge inwards.
    const double retrait = rayon - std::sqrt(std::max(0.0, rayon * rayon - dy * dy));
    const double g = gauche ? std::round(retrait) : 0;
    const double d = droit ? std::round(retrait) : 0;
    p.fillRect(QRectF(r.left() + g, r.top() + i, r.width() - g - d, 1), couleur);
    p.fillRect(QRectF(r.left() + g, r.bottom() - 1 - i, r.width() - g - d, 1), couleur);
  }
  // The height must be at least 2 × rangs; below that the top and bottom rows would overlap and a
  // translucent colour would be laid twice.
  p.fillRect(QRectF(r.left(), r.top() + rangs, r.width(), r.height() - 2 * rangs), couleur);
}

// Draws nothing for an unknown name or before the icon font is loaded. It leaves its font and pen
// set on the painter, so callers save and restore around it where that matters.
void peindreIcone(QPainter& p, const QRectF& r, const char* nom, double pixels, const QColor& couleur) {
  const char32_t code = Icones::code(QString::fromLatin1(nom));
  if (!code || !Icones::chargee()) return;
  p.setFont(Icones::police(pixels));
  p.setPen(couleur);
  p.drawText(r, Qt::AlignCenter, Icones::texte(code));
}

const char* iconeTransition(TypeTransition t) {
  switch (t) {
    case TypeTransition::aucune: return "add";
    case TypeTransition::noir: return "gradient";
    case TypeTransition::enchaine: return "join_inner";
    case TypeTransition::glissement: return "east";
  }
  return "add";
}

// A badge drawn once per transition kind: a main track of hundreds of junctions would otherwise
// rasterise hundreds of antialiased circles each paint.
const QImage& imagePastille(TypeTransition type, const QColor& accent, double ratio) {
  // Accent and pixel ratio are part of the key, so a theme change or a move to another screen
  // produces a new image instead of reusing a wrong one.
  struct Cle {
    TypeTransition type;
    QRgb accent;
    double ratio;
    bool operator==(const Cle&) const = default;
  };
  static std::vector<std::pair<Cle, QImage>> faites;
  const Cle cle{type, accent.rgba(), ratio};
  for (const auto& [c, image] : faites)
    if (c == cle) return image;
  const double marge = 3;
  const double cote = kDiametrePastille + 2 * marge;
  QImage image(QSize(int(std::ceil(cote * ratio)), int(std::ceil(cote * ratio))), QImage::Format_ARGB32_Premultiplied);
  // Set before painting so that the drawing below uses logical units whatever the screen's
  // density.
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the image is moved into the cache.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(marge, marge, kDiametrePastille, kDiametrePastille);
    const bool avec = type != TypeTransition::aucune;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(r.adjusted(-2.5, -1.5, 2.5, 3.5));
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawEllipse(r.adjusted(-1, 0, 1, 2));
    p.setBrush(avec ? accent : QColor(20, 22, 28, 200));
    p.setPen(QPen(QColor(255, 255, 255, avec ? 230 : 128), 1.5));
    p.drawEllipse(r);
    peindreIcone(p, r, iconeTransition(type), 13, Qt::white);
  }
  // Bounds the cache by emptying it. Clearing or growing the vector invalidates references
  // returned earlier, so each image must be drawn before the next call.
  if (faites.size() > 32) faites.clear();
  faites.emplace_back(cle, std::move(image));
  return faites.back().second;
}

void peindreBoite(QPainter& p, const BoiteClip& b, const VueZone& vue, const MediasTimeline& medias,
                  const CouleursTimeline& couleurs) {
  const QColor genre = couleurGenre(*b.element, *b.piste);
  p.save();
  if (b.glissee) p.setOpacity(0.85);
  const bool simple = b.rect.width() < 12;
  QColor fond = genre;
  fond.setAlphaF(0.85);
  if (simple) {
    // A sliver of a clip: its colour only.
    p.fillRect(b.rect, fond);
    p.restore();
    return;
  }
  // Without antialiasing a box fills one span a line; Qt hands antialiased fills of many spans to
  // its thread pool, which costs more than the fill itself at hundreds of boxes.
  p.setRenderHint(QPainter::Antialiasing, false);
  const QPainterPath chemin = contour(b.rect, 5, b.bordGauche, b.bordDroit);
  p.fillPath(chemin, fond);
  p.save();
  // The content stays one pixel inside the box, which leaves the border ring drawn below uncovered
  // by thumbnails.
  p.setClipPath(contour(b.rect.adjusted(1, 1, -1, -1), 4, b.bordGauche, b.bordDroit));
  // peindreClip draws from (0, 0), so the origin moves to the box's corner; the restore undoes
  // both this and the clip.
  p.translate(b.rect.topLeft());
  peindreClip(p, b.rect.size(), *b.element, vue.zoom, b.cache, medias);
  p.restore();
  if (b.selectionnee) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(chemin);
    p.setRenderHint(QPainter::Antialiasing, false);
  } else {
    QColor bord = genre;
    bord.setAlphaF(0.3);
    // A thin line along the rounded outline, half a pixel in so that it covers the box's own edge.
    // A one-pixel ring between the outline and the same outline one pixel in: filled, not stroked,
    // since a translucent pen costs several times the whole box.
    QPainterPath anneau = chemin;
    anneau.addPath(contour(b.rect.adjusted(1, 1, -1, -1), 4, b.bordGauche, b.bordDroit));
    anneau.setFillRule(Qt::OddEvenFill);
    p.fillPath(anneau, bord);
  }
  // A locked track shows a padlock instead of handles, matching toucher, which offers no handle
  // there.
  if (b.verrouillee) {
    QColor blanc(Qt::white);
    blanc.setAlphaF(0.7);
    peindreIcone(p, QRectF(b.rect.right() - 4 - 11, b.rect.top() + 3, 11, 11), "lock", 11, blanc);
  } else {
    // Each handle is rounded on its outer side, within the box's corners.
    auto poignee = [&](double gauche) {
      const QRectF r(gauche, b.rect.top(), kLargeurPoignee, b.rect.height());
      // Exact equality works because the start handle is called with this very value.
      const bool debut = gauche == b.rect.left();
      remplirArrondi(p, r, 5, debut, !debut, b.selectionnee ? QColor(255, 255, 255) : QColor(255, 255, 255, 46));
      const QRectF prise(r.center().x() - 1, r.center().y() - 7, 2, 14);
      p.fillRect(prise, b.selectionnee ? couleurs.accent : QColor(255, 255, 255, 138));
    };
    // A handle appears only where the clip's real end is in view, never on a cut edge.
    if (b.bordGauche) poignee(b.rect.left());
    if (b.bordDroit) poignee(b.rect.right() - kLargeurPoignee);
  }
  p.restore();
}

}  // namespace

// Order matters: rows, clips, badges, insertion bar, then the drop marker, each over the previous
// ones.
void peindreZone(QPainter& p, const VueZone& vue, const MediasTimeline& medias, const CouleursTimeline& couleurs) {
  p.fillRect(QRectF(0, 0, vue.largeurVisible, vue.hauteur), couleurs.fond);
  if (!vue.projet) return;
  const Projet& projet = *vue.projet;
  double y0 = -vue.decalage;
  QColor teinte = couleurs.accent;
  teinte.setAlphaF(0.10);
  for (const auto& piste : projet.pistes) {
    const double hp = hauteurPiste(piste->type);
    if (y0 + hp >= 0 && y0 <= vue.hauteur) {
      const QRectF rang(0, y0, vue.largeurVisible, hp);
      p.fillRect(rang, piste->type == TypePiste::principale ? couleurs.rangPrincipal : couleurs.rang);
      if (vue.pisteCible && *vue.pisteCible == piste->id) p.fillRect(rang, teinte);
      p.setPen(QPen(couleurs.ligne, 0.5));
      // Half a pixel thick and a quarter up from the bottom, the line stays within its row, so the
      // next row's fill does not cover it.
      p.drawLine(QLineF(0, y0 + hp - 0.25, vue.largeurVisible, y0 + hp - 0.25));
    }
    y0 += hp;
  }
  for (const BoiteClip& b : boitesClips(vue)) peindreBoite(p, b, vue, medias, couleurs);

  for (const Pastille& pastille : pastilles(vue)) {
    const QImage& image = imagePastille(pastille.element->transition, couleurs.accent, p.device()->devicePixelRatioF());
    // The side in logical units, shadow margin included, so that the disc is centred on the
    // junction.
    const double cote = image.width() / image.devicePixelRatio();
    p.drawImage(QPointF(pastille.centre.x() - cote / 2, pastille.centre.y() - cote / 2), image);
  }

  if (const auto x = xInsertion(vue)) {
    const double haut = yDe(projet, projet.principale().id) - vue.decalage;
    p.fillRect(QRectF(*x, haut, 3, 74), Qt::white);
  }
  if (vue.repereDepot) p.fillRect(QRectF(vue.repereDepot->x() - 1, 0, 2, vue.hauteur), couleurs.guide);
}

Touche toucher(const VueZone& vue, QPointF point) {
  // Badges are tested first because they are painted over the clips. The test compares squared
  // distances, so only the disc responds and not its corners.
  for (const Pastille& pastille : pastilles(vue)) {
    const QPointF d = point - pastille.centre;
    if (d.x() * d.x() + d.y() * d.y() <= (kDiametrePastille / 2) * (kDiametrePastille / 2))
      return {Touche::Sorte::pastille, pastille.element->id};
  }
  const std::vector<BoiteClip> boites = boitesClips(vue);
  // Backwards through the painting order, so the topmost box wins where clips overlap.
  for (auto it = boites.rbegin(); it != boites.rend(); ++it) {
    const BoiteClip& b = *it;
    if (!b.rect.contains(point)) continue;
    if (!b.verrouillee) {
      // The start handle is tested first and wins in a box too narrow for both.
      if (b.bordGauche && point.x() < b.rect.left() + kLargeurPoignee) return {Touche::Sorte::poigneeDebut, b.element->id};
      if (b.bordDroit && point.x() >= b.rect.right() - kLargeurPoignee) return {Touche::Sorte::poigneeFin, b.element->id};
    }
    return {Touche::Sorte::clip, b.element->id};
  }
  return {};
}
