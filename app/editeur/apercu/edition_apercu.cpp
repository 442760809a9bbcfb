/*
 * Computes a clip's new place, scale and angle from the pointer, keeping no state: each result
 * starts from the values at the gesture's beginning, so snapping never accumulates from one move
 * to the next.
 */
#include "edition_apercu.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace edition_apercu {

bool contient(const BoiteEcran& boite, QPointF p) {
  // Turns the point back by the box's angle, so that it can be tested against an upright box.
  const double a = -boite.angle * std::numbers::pi / 180;
  const QPointF d = p - boite.centre;
  const double x = std::abs(d.x() * std::cos(a) - d.y() * std::sin(a));
  const double y = std::abs(d.x() * std::sin(a) + d.y() * std::cos(a));
  return x <= boite.taille.width() / 2 + kMarge && y <= boite.taille.height() / 2 + kMarge;
}

QSizeF tailleCadre(QSizeF boite) {
  return {std::max(boite.width(), kCadreMin), std::max(boite.height(), kCadreMin)};
}

Deplacement deplacer(double cx0, double cy0, QPointF d, double bw, double bh) {
  double cx = cx0 + d.x() / bw;
  double cy = cy0 + d.y() / bh;
  // Snapping comes before clamping: 0.509 becomes 0.5 and sets its guide.
  const bool x = std::abs(cx - 0.5) < kAimantCentre;
  const bool y = std::abs(cy - 0.5) < kAimantCentre;
  if (x) cx = 0.5;
  if (y) cy = 0.5;
  return {std::clamp(cx, -0.5, 1.5), std::clamp(cy, -0.5, 1.5), x, y};
}

double agrandir(double echelle0, double distance, double distance0) {
  return std::clamp(echelle0 * distance / distance0, 0.05, 8.0);
}

double tourner(double rotation0, double angle0, QPointF v, bool maj) {
  double a = rotation0 + (std::atan2(v.y(), v.x()) - angle0) * 180 / std::numbers::pi;
  // fmod keeps the sign, hence the second one: -190 gives -10, then 350, then 170. Exactly 180
  // becomes -180.
  a = std::fmod(std::fmod(a + 180, 360) + 360, 360) - 180;
  if (maj) return std::round(a / 15) * 15;
  for (double s : {-180.0, -90.0, 0.0, 90.0, 180.0}) {
    if (std::abs(a - s) < kAimantAngle) return s;
  }
  return a;
}

}  // namespace edition_apercu
