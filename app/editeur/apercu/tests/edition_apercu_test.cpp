/*
 * Tabulates the arithmetic behind moving, scaling, turning, hitting and framing a clip on the
 * preview. Plain numbers go in and results are compared directly, so no widget or project is
 * needed.
 */
#include <app/editeur/apercu/edition_apercu.h>

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace {

using namespace edition_apercu;

TEST(EditionApercu, LeDeplacementSAimanteAuCentreEtResteAUneDemiToileDesBords) {
  struct Cas {
    QPointF d;
    double cx, cy;
    bool guideV, guideH;
  };
  // From (0.3, 0.3) in a 1000 × 500 box.
  const std::vector<Cas> cas = {
      {{100, 0}, 0.4, 0.3, false, false},
      {{195, 0}, 0.5, 0.3, true, false},   // 0.495: within 0.012 of the centre
      {{188, 0}, 0.488, 0.3, false, false},  // just outside
      {{200, 104}, 0.5, 0.5, true, true},
      {{5000, -5000}, 1.5, -0.5, false, false},
  };
  // A move is divided by the box's size: 104 pixels down of 500 turns 0.3 into 0.508, which snaps
  // to 0.5 and raises the horizontal guide.
  for (const Cas& k : cas) {
    const Deplacement r = deplacer(0.3, 0.3, k.d, 1000, 500);
    EXPECT_NEAR(r.cx, k.cx, 1e-9) << k.d.x();
    EXPECT_NEAR(r.cy, k.cy, 1e-9) << k.d.x();
    EXPECT_EQ(r.guideV, k.guideV) << k.d.x();
    EXPECT_EQ(r.guideH, k.guideH) << k.d.x();
  }
}

TEST(EditionApercu, LEchelleResteEntreUnVingtiemeEtHuitFois) {
  EXPECT_DOUBLE_EQ(agrandir(1, 30, 10), 3);
  EXPECT_DOUBLE_EQ(agrandir(1, 0, 10), 0.05);
  // 2 × 100 / 10 would be 20, held to 8.
  EXPECT_DOUBLE_EQ(agrandir(2, 100, 10), 8);
}

TEST(EditionApercu, LAngleSAimanteAuxAnglesDroitsOuVaParQuinzeDegresAvecMaj) {
  struct Cas {
    double voulu;
    bool maj;
    double attendu;
  };
  // Without the key, 2° from a right angle snaps and 3° does not. With it, 37 / 15 rounds to 2
  // steps and 38 / 15 to 3. 190 wraps to -170.
  const std::vector<Cas> cas = {
      {88, false, 90}, {-179, false, -180}, {85, false, 85}, {2, false, 0}, {-92, false, -90}, {-93, false, -93},
      {37, true, 30},  {38, true, 45},      {179, true, 180}, {190, false, -170},
  };
  for (const Cas& k : cas) {
    // The pointer starts straight right of the centre and turns to the wanted angle.
    const double r = k.voulu * std::numbers::pi / 180;
    EXPECT_NEAR(tourner(0, 0, QPointF(std::cos(r), std::sin(r)) * 50, k.maj), k.attendu, 1e-9) << k.voulu;
  }
  // The pointer goes from right of the centre to below it, +90° with y pointing down.
  EXPECT_NEAR(tourner(30, 0, QPointF(0, 50), false), 120, 1e-9) << "from the angle the clip had";
}

TEST(EditionApercu, UnClicPresDUneBoiteTourneeLaTouche) {
  const BoiteEcran boite{{100, 100}, 90, {40, 20}};  // turned upright: 20 wide, 40 high
  struct Cas {
    QPointF p;
    bool dedans;
  };
  const std::vector<Cas> cas = {
      {{100, 100}, true}, {{113, 100}, true},  // 3 pixels beyond the turned side
      {{115, 100}, false},                     // 5 pixels beyond
      {{100, 123}, true}, {{100, 125}, false},
  };
  for (const Cas& k : cas) EXPECT_EQ(contient(boite, k.p), k.dedans) << k.p.x() << "," << k.p.y();
}

TEST(EditionApercu, UnePetiteBoiteAUnCadreDeSeizePixels) {
  EXPECT_EQ(tailleCadre({10, 6}), QSizeF(16, 16));
  // Each side is raised on its own.
  EXPECT_EQ(tailleCadre({100, 6}), QSizeF(100, 16));
}

}  // namespace
