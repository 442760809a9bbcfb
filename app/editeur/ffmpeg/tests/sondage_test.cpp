#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include <app/editeur/ffmpeg/sondage.h>

namespace {

QString rapport(const char* nom) {
  QFile fichier(QStringLiteral(ORVANE_RAPPORTS_DIR "/") + QLatin1String(nom));
  EXPECT_TRUE(fichier.open(QIODevice::ReadOnly)) << nom;
  return QString::fromUtf8(fichier.readAll());
}

struct CasSondage {
  const char* rapport;
  const char* chemin;
  InfosMedia attendu;
};

void PrintTo(const CasSondage& cas, std::ostream* os) { *os << cas.rapport << " / " << cas.chemin; }

class AnalyseSondage : public ::testing::TestWithParam<CasSondage> {};

// Fields: duree, aVideo, aAudio, largeur, hauteur, cadence, estImage, formatsPixels.
const CasSondage kCas[] = {
    // The title says "Duration: 99:00:00.00"; the file lasts one second.
    {"titre_duree.txt", "/v/c.mp4", {1.0, true, true, 320, 180, 30, false, {"yuv420p"}}},
    {"rotation_90.txt", "/v/r90.mp4", {1.0, true, true, 180, 320, 30, false, {"yuv420p"}}},
    {"rotation_moins_90.txt", "/v/r270.mp4", {1.0, true, true, 180, 320, 30, false, {"yuv420p"}}},
    {"rotation_180.txt", "/v/r180.mp4", {1.0, true, true, 320, 180, 30, false, {"yuv420p"}}},
    // An older report: streams four blanks in, the rotation as a "rotate" entry.
    {"ancien_rotate_90.txt", "/v/telephone.mp4", {5.5, true, true, 1080, 1920, 29.97, false, {"yuv420p"}}},
    {"image_png.txt", "/v/i.png", {0, false, false, 320, 180, 25, true, {"rgb24"}}},
    // A PNG of 0.04 s is a still image whatever its name.
    {"image_png_ancienne.txt", "/v/capture.dat", {0.04, false, false, 1280, 720, 25, true, {"rgba"}}},
    {"gif_3s.txt", "/v/g.gif", {3.0, false, false, 320, 180, 10, true, {"bgra"}}},
    {"gif_3s.txt", "/v/g.GIF", {3.0, false, false, 320, 180, 10, true, {"bgra"}}},
    {"gif_3s.txt", "/v/anime.mp4", {3.0, true, false, 320, 180, 10, false, {"bgra"}}},
    {"mjpeg_avi.txt", "/v/m.avi", {12.0, true, false, 320, 180, 30, false, {"yuvj420p"}}},
    {"son_mp3.txt", "/v/son.mp3", {2.04, false, true, 0, 0, 0, false, {}}},
    // Metadata that reads like a duration, streams and rotations changes nothing.
    {"metadonnees_piegees.txt", "/v/piege.mkv", {3.0, true, false, 320, 180, 30, false, {"yuv420p"}}},
    {"illisible.txt", "/v/abime.mp4", {0, false, false, 0, 0, 0, false, {}}},
    // Sizes of one digit; the "0x31637661" of the codec tag is no size.
    {"taille_2x2.txt", "/v/2x2.mp4", {1.0, true, false, 2, 2, 30, false, {"yuv420p"}}},
    // Without a nominal rate (tbr), the average rate.
    {"taille_8x8_sans_tbr.txt", "/v/8x8.mp4", {1.0, true, false, 8, 8, 25, false, {"yuv420p"}}},
    // A variable rate averaging 21.05 fps whose frames are timed at 30.
    {"cadence_variable.txt", "/v/vfr.mp4", {3.93, true, false, 320, 180, 30, false, {"yuv420p"}}},
};

TEST_P(AnalyseSondage, LitLesFaitsDuRapport) {
  const CasSondage& cas = GetParam();
  const InfosMedia lu = analyserSondage(rapport(cas.rapport), QString::fromUtf8(cas.chemin));
  EXPECT_DOUBLE_EQ(lu.duree, cas.attendu.duree);
  EXPECT_EQ(lu.aVideo, cas.attendu.aVideo);
  EXPECT_EQ(lu.aAudio, cas.attendu.aAudio);
  EXPECT_EQ(lu.largeur, cas.attendu.largeur);
  EXPECT_EQ(lu.hauteur, cas.attendu.hauteur);
  EXPECT_DOUBLE_EQ(lu.cadence, cas.attendu.cadence);
  EXPECT_EQ(lu.estImage, cas.attendu.estImage);
  EXPECT_EQ(lu.formatsPixels, cas.attendu.formatsPixels);
}

INSTANTIATE_TEST_SUITE_P(Rapports, AnalyseSondage, ::testing::ValuesIn(kCas));

TEST(AnalyseSondage, UnRapportVideDonneDesZeros) {
  EXPECT_EQ(analyserSondage(QString(), QStringLiteral("/v/x.mp4")), InfosMedia{});
}

// Only the first input is read: a second one in the same report is another file.
TEST(AnalyseSondage, LaSecondeEntreeNeComptePas) {
  const QString texte = rapport("son_mp3.txt") + QStringLiteral(
      "Input #1, mov, from 'x.mp4':\n"
      "  Duration: 00:01:00.00, start: 0.000000, bitrate: 1 kb/s\n"
      "  Stream #1:0: Video: h264, yuv420p, 640x480, 25 fps, 25 tbr, 12800 tbn\n");
  const InfosMedia lu = analyserSondage(texte, QStringLiteral("/v/son.mp3"));
  EXPECT_DOUBLE_EQ(lu.duree, 2.04);
  EXPECT_FALSE(lu.aVideo);
  EXPECT_TRUE(lu.formatsPixels.isEmpty());
}

}  // namespace
