#include <gtest/gtest.h>

#include <QDir>
#include <QFontDatabase>
#include <QPainter>
#include <QProcess>
#include <QRawFont>
#include <QTemporaryDir>

#include <app/editeur/controleur/creation_elements.h>
#include <app/editeur/ffmpeg/tests/media_test_support.h>
#include <app/editeur/rendu/peintre_calques.h>
#include "rendu_media_support.h"
#include <app/editeur/rendu/rendu_montage.h>
#include <app/editeur/ffmpeg/sondage.h>

using namespace std::chrono;

namespace {

constexpr int W = 960;
constexpr int H = 540;
const QString kEssai = QStringLiteral("TITRE Été");

// The face each family the editor offers is drawn in when it is not installed itself.
struct CasFace {
  const char* famille;
  const char* face;
  QFont::Stretch etirement = QFont::Unstretched;
  bool grasToujours = false;
};
const CasFace kFaces[] = {
    {"", "DejaVu Sans"},
    {"Arial", "Liberation Sans"},
    {"Verdana", "DejaVu Sans"},
    {"Trebuchet MS", "Cabin"},
    {"Georgia", "DejaVu Serif"},
    {"Times New Roman", "Liberation Serif"},
    {"Impact", "DejaVu Sans", QFont::Condensed, true},
    {"Courier New", "Liberation Mono"},
    {"Comic Sans MS", "Comic Neue"},
    // Not installed and not one of the editor's: the sans-serif face.
    {"Police Sans Fichier", "DejaVu Sans"},
};

const CasFace& casDe(const QString& famille) {
  for (const CasFace& c : kFaces) {
    if (famille == QLatin1String(c.famille)) return c;
  }
  ADD_FAILURE() << famille.toStdString();
  return kFaces[0];
}

Element texte(const StyleTexte& style) {
  Element e;
  e.id = QStringLiteral("t");
  e.type = TypeElement::texte;
  e.texte = style;
  return e;
}

QImage peint(const Element& e) {
  QImage image = canevasCalque(W, H);
  QPainter p(&image);
  peindreTexte(p, e, W, H);
  return image;
}

// The same text drawn by itself in one face, which Qt may not replace by another.
QImage dessineEn(const StyleTexte& style, const QString& face, QFont::Stretch etirement, bool gras) {
  QFont police(face);
  police.setStyleStrategy(QFont::NoFontMerging);
  police.setPointSizeF(style.taille * H * 72.0 / 96.0);
  police.setWeight(gras || style.gras ? QFont::Bold : QFont::Normal);
  police.setItalic(style.italique);
  police.setStretch(etirement);
  police.setHintingPreference(QFont::PreferNoHinting);
  QImage image = canevasCalque(W, H);
  QPainter p(&image);
  p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  p.setFont(police);
  p.setPen(QColor::fromRgba(quint32(style.couleur)));
  p.drawText(QRectF(0, 0, W, H), Qt::AlignCenter, style.texte);
  return image;
}

// The inked part of a picture, cut to its extent.
QImage encre(const QImage& image) {
  QRect r;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 0) r |= QRect(x, y, 1, 1);
  return image.copy(r);
}

// The mean difference of the alpha of two inked parts of the same size, 0 to 255.
double ecart(const QImage& a, const QImage& b) {
  double somme = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) somme += std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y)));
  return somme / std::max(1, a.width() * a.height());
}

// The face the layer is drawn in draws every letter, and its letters are the ones that face draws
// for this text: a dingbat or script face would ink another extent and other pixels.
void verifierFace(const StyleTexte& style, const CasFace& cas) {
  const QString attendue =
      *cas.famille && QFontDatabase::families().contains(QLatin1String(cas.famille)) ? QString::fromLatin1(cas.famille)
                                                                                    : QString::fromLatin1(cas.face);
  const QRawFont brute = QRawFont::fromFont(policeCalque(style, style.taille * H));
  EXPECT_EQ(brute.familyName(), attendue);
  EXPECT_FALSE(brute.supportedWritingSystems().contains(QFontDatabase::Symbol));
  for (const char32_t c : style.texte.toUcs4()) {
    if (c != U' ') {
      EXPECT_TRUE(brute.supportsCharacter(c)) << int(c);
    }
  }
  const QImage calque = encre(peint(texte(style)));
  const QImage reference = encre(dessineEn(style, attendue, cas.etirement, cas.grasToujours));
  ASSERT_FALSE(calque.isNull());
  EXPECT_NEAR(calque.width(), reference.width(), 2);
  EXPECT_NEAR(calque.height(), reference.height(), 2);
  // The two are laid at different fractions of a pixel: their edges differ a little, their letters not.
  if (calque.size() == reference.size()) {
    EXPECT_LT(ecart(calque, reference), 10);
  }
}

StyleTexte simple(const QString& famille, const QString& contenu) {
  StyleTexte style = styleParDefaut();
  style.police = famille;
  style.texte = contenu;
  style.ombre = false;
  style.gras = false;
  style.taille = 0.12;
  return style;
}

TEST(PolicesDesCalques, ChaqueFamilleDessineSesLettresLatines) {
  for (const CasFace& cas : kFaces) {
    SCOPED_TRACE(cas.famille);
    verifierFace(simple(QString::fromLatin1(cas.famille), kEssai), cas);
  }
}

TEST(PolicesDesCalques, ChaqueStyleProposeDessineSesLettresLatines) {
  for (const PresetTexte& preset : kStylesTexte) {
    SCOPED_TRACE(preset.nom.toStdString());
    StyleTexte style = preset.style();
    style.texte = kEssai;
    // The letters alone: the outline, shadow and box are drawn around them.
    style.contour = 0;
    style.ombre = false;
    style.fond = false;
    verifierFace(style, casDe(style.police));
  }
}

TEST(PolicesDesCalques, UneFaceQuiNeDessinePasLeTexteNEstPasPrise) {
  // Comic Neue has no Cyrillic nor Greek letters; DejaVu Sans has both.
  for (const char* contenu : {"Привет", "Ωμέγα"}) {
    SCOPED_TRACE(contenu);
    verifierFace(simple(QStringLiteral("Comic Sans MS"), QString::fromUtf8(contenu)), casDe(QStringLiteral("")));
  }
}

// Real takes made at test time, probed and rendered by the real FFmpeg.
class CadenceReelle : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dossier.isValid()); }
  QString chemin(const char* nom) const { return dossier.filePath(QLatin1String(nom)); }

  // A 320x180 clip timed at 30 fps of which `filtre` keeps some frames, their times unchanged.
  bool fabriquer(const QString& sortie, double secondes, const QString& filtre) const {
    return ffmpegReel({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("testsrc2=s=320x180:r=30:d=%1").arg(secondes), QStringLiteral("-vf"),
                       QStringLiteral("select='%1'").arg(filtre), QStringLiteral("-fps_mode"),
                       QStringLiteral("passthrough"), QStringLiteral("-c:v"), QStringLiteral("libx264"), sortie});
  }

  QTemporaryDir dossier;
};

// The picture stream's frame rate and frame count as ffprobe reads them.
std::pair<QString, int> imagesDe(const QString& chemin) {
  QProcess sonde;
  sonde.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                          QStringLiteral("v:0"), QStringLiteral("-count_frames"), QStringLiteral("-show_entries"),
                                          QStringLiteral("stream=r_frame_rate,nb_read_frames"), QStringLiteral("-of"),
                                          QStringLiteral("csv=p=0"), chemin});
  sonde.waitForFinished(60000);
  const QStringList champs = QString::fromUtf8(sonde.readAllStandardOutput()).trimmed().split(QLatin1Char(','));
  return {champs.value(0), champs.value(1).toInt()};
}

TEST_F(CadenceReelle, UnePriseQuiAPerduDesImagesEtUneCadenceVariableSortentA30) {
  const struct {
    const char* nom;
    double secondes;
    const char* filtre;
  } cas[] = {
      // 14 frames lost in 6 s: 27.7 fps on average.
      {"perdues.mp4", 6, "not(between(n,100,113))"},
      // 2 s at 30 fps, then one frame in three: 21 fps on average.
      {"variable.mp4", 4, "lt(t,2)+not(mod(n,3))"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    ASSERT_TRUE(fabriquer(chemin(c.nom), c.secondes, QString::fromLatin1(c.filtre)));
    const auto infos = attendre(sonder(chemin(c.nom)));
    ASSERT_TRUE(infos.valeur);
    EXPECT_DOUBLE_EQ(infos.valeur->cadence, 30);
    Projet projet(QStringLiteral("p"));
    projet.principale().elements.push_back(std::make_unique<Element>(elementVideo(chemin(c.nom), *infos.valeur)));
    TacheFfmpeg tache;
    const QString sortie = chemin("sortie.mp4");
    const auto rendu = attendre(
        rendreMontage(projet.copie(), {sortie, ResolutionExport::originale, 30, QualiteExport::compacte}, {}, tache),
        minutes(5));
    ASSERT_TRUE(rendu.valeur) << rendu.erreur.value_or(QStringLiteral("annulé")).toStdString();
    EXPECT_EQ(rendu.valeur->cadence, 30);
    const auto [cadence, images] = imagesDe(sortie);
    EXPECT_EQ(cadence, QStringLiteral("30/1"));
    // The length is kept: as many frames as 30 a second of the source's length.
    EXPECT_NEAR(images, std::lround(infos.valeur->duree * 30), 1);
    EXPECT_NEAR(lireFaits(sortie).dureeImage, infos.valeur->duree, 0.05);
  }
}

}  // namespace
