#include <app/editeur/lecture/conversion_trames.h>

#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace {

struct Yuv {
  int y, u, v;
};

// The colour encoded as a source encodes it: Kr and Kb of its matrix, 8 bits, in its range.
Yuv encoder(QRgb c, const CouleursSource& couleurs) {
  const bool hd = couleurs.matrice == AVCOL_SPC_BT709;
  const double kr = hd ? 0.2126 : 0.299;
  const double kb = hd ? 0.0722 : 0.114;
  const double r = qRed(c) / 255.0, g = qGreen(c) / 255.0, b = qBlue(c) / 255.0;
  const double y = kr * r + (1 - kr - kb) * g + kb * b;
  const double u = (b - y) / (2 * (1 - kb));
  const double v = (r - y) / (2 * (1 - kr));
  const auto octet = [](double x) { return int(std::clamp(std::lround(x), 0L, 255L)); };
  if (couleurs.pleineGamme) return {octet(255 * y), octet(128 + 255 * u), octet(128 + 255 * v)};
  return {octet(16 + 219 * y), octet(128 + 224 * u), octet(128 + 224 * v)};
}

// A 16 × 16 picture of one colour in the layout of `format`.
QVideoFrame trameUnie(QVideoFrameFormat::PixelFormat format, Yuv c) {
  QVideoFrame trame(QVideoFrameFormat(QSize(16, 16), format));
  EXPECT_TRUE(trame.map(QVideoFrame::WriteOnly));
  const auto remplir = [&](int plan, int lignes, const std::function<void(std::uint8_t*)>& ligne) {
    for (int j = 0; j < lignes; ++j) ligne(trame.bits(plan) + j * trame.bytesPerLine(plan));
  };
  const auto uni = [](int valeur, int n) { return [=](std::uint8_t* l) { std::memset(l, valeur, std::size_t(n)); }; };
  const auto paires = [](int a, int b, int n) {
    return [=](std::uint8_t* l) {
      for (int i = 0; i < n; i += 2) {
        l[i] = std::uint8_t(a);
        l[i + 1] = std::uint8_t(b);
      }
    };
  };
  switch (format) {
    case QVideoFrameFormat::Format_YUV420P:
      remplir(0, 16, uni(c.y, 16));
      remplir(1, 8, uni(c.u, 8));
      remplir(2, 8, uni(c.v, 8));
      break;
    case QVideoFrameFormat::Format_YV12:
      remplir(0, 16, uni(c.y, 16));
      remplir(1, 8, uni(c.v, 8));
      remplir(2, 8, uni(c.u, 8));
      break;
    case QVideoFrameFormat::Format_NV12:
      remplir(0, 16, uni(c.y, 16));
      remplir(1, 8, paires(c.u, c.v, 16));
      break;
    case QVideoFrameFormat::Format_UYVY:
      remplir(0, 16, [&](std::uint8_t* l) {
        for (int i = 0; i < 32; i += 4) {
          l[i] = std::uint8_t(c.u);
          l[i + 1] = std::uint8_t(c.y);
          l[i + 2] = std::uint8_t(c.v);
          l[i + 3] = std::uint8_t(c.y);
        }
      });
      break;
    default:
      ADD_FAILURE() << "no fixture for this layout";
  }
  trame.unmap();
  return trame;
}

int ecart(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// Each layout the players hand over, with each matrix and range, gives back the colour encoded:
// read with another matrix, BT.709's red would come out some 20 levels off.
TEST(ConversionTrames, ChaqueDispositionRendLaCouleurAvecLaMatriceEtLaGammeDeLaSource) {
  const struct {
    const char* nom;
    CouleursSource couleurs;
  } sources[] = {
      {"BT.709 limited", {AVCOL_SPC_BT709, false}},
      {"BT.601 limited", {AVCOL_SPC_BT470BG, false}},
      {"unspecified, read as BT.601", {AVCOL_SPC_UNSPECIFIED, false}},
      {"BT.601 full", {AVCOL_SPC_BT470BG, true}},
  };
  const QVideoFrameFormat::PixelFormat formats[] = {QVideoFrameFormat::Format_YUV420P, QVideoFrameFormat::Format_YV12,
                                                    QVideoFrameFormat::Format_NV12, QVideoFrameFormat::Format_UYVY};
  std::unique_ptr<SwsContext, LibererSws> contexte;
  for (const auto& source : sources) {
    for (const QRgb couleur : {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(128, 128, 128)}) {
      for (const auto format : formats) {
        const QImage image = imageDeTrame(trameUnie(format, encoder(couleur, source.couleurs)), source.couleurs, contexte);
        ASSERT_EQ(image.size(), QSize(16, 16)) << source.nom;
        EXPECT_LE(ecart(image.pixel(8, 8), couleur), 3)
            << source.nom << ", layout " << int(format) << ": " << std::hex << image.pixel(8, 8) << " for " << couleur;
      }
    }
  }
  // The same red read with BT.601 is far off: the matrix is the source's, not a fixed one.
  const CouleursSource hd{AVCOL_SPC_BT709, false};
  const QImage lue = imageDeTrame(trameUnie(QVideoFrameFormat::Format_YUV420P, encoder(qRgb(255, 0, 0), hd)),
                                  CouleursSource{AVCOL_SPC_BT470BG, false}, contexte);
  EXPECT_GT(ecart(lue.pixel(8, 8), qRgb(255, 0, 0)), 15);
}

// A picture drawn smaller comes reduced to cover what it is drawn at, in both directions and in
// the proportions of the picture; never larger than itself, turned pictures measured upright.
TEST(ConversionTrames, UneImageMontreePetiteVientReduiteAuPlusPresDeCeQuElleCouvre) {
  const struct {
    QSize taille;
    bool tournee;
    QSize auPlus;
    QSize attendue;
  } cas[] = {
      {{1280, 720}, false, {}, {1280, 720}},             // size unknown: the picture's own
      {{1280, 720}, false, {384, 216}, {384, 216}},      // an overlay at 0.3
      {{1280, 720}, false, {385, 200}, {385, 217}},      // the wider need rules, rounded up
      {{1280, 720}, false, {1920, 1080}, {1280, 720}},   // drawn larger: never enlarged
      {{1280, 720}, false, {640, 1080}, {1280, 720}},
      {{1280, 720}, true, {180, 320}, {320, 180}},       // turned a quarter: measured upright
      {{1280, 720}, false, {1, 1}, {2, 1}},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(tailleConvertie(c.taille, c.tournee, c.auPlus), c.attendue)
        << c.taille.width() << "x" << c.taille.height() << " for " << c.auPlus.width() << "x" << c.auPlus.height();
  }
}

// Reduced, a picture keeps its colours and where they lie: left half red, right half blue.
TEST(ConversionTrames, UneImageReduiteGardeSesCouleursEtLeurPlace) {
  const CouleursSource hd{AVCOL_SPC_BT709, false};
  const Yuv rouge = encoder(qRgb(255, 0, 0), hd);
  const Yuv bleu = encoder(qRgb(0, 0, 255), hd);
  QVideoFrame trame(QVideoFrameFormat(QSize(64, 32), QVideoFrameFormat::Format_YUV420P));
  ASSERT_TRUE(trame.map(QVideoFrame::WriteOnly));
  for (int plan = 0; plan < 3; ++plan) {
    const int n = plan == 0 ? 32 : 16;
    for (int j = 0; j < n; ++j) {
      std::uint8_t* ligne = trame.bits(plan) + j * trame.bytesPerLine(plan);
      for (int i = 0; i < 2 * n; ++i) {
        const Yuv& c = i < n ? rouge : bleu;
        ligne[i] = std::uint8_t(plan == 0 ? c.y : plan == 1 ? c.u : c.v);
      }
    }
  }
  trame.unmap();
  std::unique_ptr<SwsContext, LibererSws> contexte;
  const QImage image = imageDeTrame(trame, hd, contexte, QSize(16, 8));
  ASSERT_EQ(image.size(), QSize(16, 8));
  EXPECT_LE(ecart(image.pixel(3, 4), qRgb(255, 0, 0)), 3) << std::hex << image.pixel(3, 4);
  EXPECT_LE(ecart(image.pixel(12, 4), qRgb(0, 0, 255)), 3) << std::hex << image.pixel(12, 4);
  // The same scaler then serves a full-size picture at its own size again.
  EXPECT_EQ(imageDeTrame(trame, hd, contexte).size(), QSize(64, 32));
}

}  // namespace
