// The mouse-follow preparation of a recording, rendered by the real capture plugin: the picture
// must show a zoomed window that moves with the sidecar's cursor, while a landscape export asked
// as the recorder asks it keeps ignoring the zoom.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <vector>

#include <app/editeur/effets/effets_clic.h>
#include <app/editeur/ffmpeg/erreur_montage.h>
#include <orvane_capture/orvane_capture.h>
#include <orvane_capture/tests/scripted_plugin.h>
#include <app/test_support/plugin_engine.h>

namespace {

constexpr int kLargeur = 640;
constexpr int kHauteur = 360;

// What ffmpeg printed; none when it failed.
std::optional<QByteArray> executer(const QStringList& arguments) {
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"),
                                                     QStringLiteral("error")} + arguments);
  if (!ffmpeg.waitForFinished(60'000) || ffmpeg.exitCode() != 0) return std::nullopt;
  return ffmpeg.readAllStandardOutput();
}

// The grey levels of row `y` of the picture shown at `secondes`.
std::vector<int> ligne(const QString& video, double secondes, int y) {
  const QByteArray image = executer({QStringLiteral("-ss"), QString::number(secondes), QStringLiteral("-i"), video,
                                     QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"),
                                     QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("gray"),
                                     QStringLiteral("-")})
                               .value_or(QByteArray());
  std::vector<int> niveaux;
  if (image.size() != kLargeur * kHauteur) return niveaux;
  for (int x = 0; x < kLargeur; ++x) niveaux.push_back(static_cast<unsigned char>(image[y * kLargeur + x]));
  return niveaux;
}

// The recording's column whose level is nearest: the recording is a left-to-right ramp.
int colonneDe(const std::vector<int>& rampe, int niveau) {
  int meilleure = 0;
  for (int x = 1; x < static_cast<int>(rampe.size()); ++x) {
    if (std::abs(rampe[x] - niveau) < std::abs(rampe[meilleure] - niveau)) meilleure = x;
  }
  return meilleure;
}

class EffetsClicMedia : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral(".local/share"))));

    // Three seconds of a ramp, dark on the left and light on the right, each column its own grey.
    enregistrement = home.filePath(QStringLiteral("prise.mp4"));
    ASSERT_TRUE(executer({QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("nullsrc=s=640x360:r=30:d=3,format=yuv420p,geq=lum='16+X*219/W':cb=128:cr=128"),
                           QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-qp"), QStringLiteral("0"),
                           QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), enregistrement})
                    .has_value());
    ASSERT_TRUE(QFile::exists(enregistrement));
    // The cursor rests on the left for a second, crosses to the right in a second, and rests there.
    metadonnees = home.filePath(QStringLiteral("prise.orvane.json"));
    QFile sidecar(metadonnees);
    ASSERT_TRUE(sidecar.open(QIODevice::WriteOnly));
    sidecar.write(R"({"version":6,"durationSeconds":3,"display":{"id":0,"pixelWidth":640,"pixelHeight":360,)"
                  R"("scaleFactor":1},"cursor":[{"t":0,"x":40,"y":180},{"t":1,"x":40,"y":180},)"
                  R"({"t":2,"x":600,"y":180},{"t":3,"x":600,"y":180}],"clicks":[],"gaps":[],"markers":[]})");
    sidecar.close();

    engine = std::make_unique<orvane_app_test::CapturePluginEngine>(window);
  }

  // The landscape export the recorder asks for: its options never ask to follow the cursor.
  QString exportDuRecorder(double zoom) {
    OrvaneCapture capture;
    return capture_testing::finish(
               capture.exportTake(enregistrement, metadonnees, false, OrvaneQuality::compact, zoom, OrvaneExportOptions{}))
        .videoPath;
  }

  QTemporaryDir home;
  QString enregistrement;
  QString metadonnees;
  QWidget window;
  std::unique_ptr<orvane_app_test::CapturePluginEngine> engine;
};

TEST_F(EffetsClicMedia, TheMouseFollowShowsAZoomedWindowThatMovesWithTheCursor) {
  QString rendu;
  try {
    rendu = capture_testing::finish(preparerEffetsClic(false, metadonnees, enregistrement, {}, true));
  } catch (const ErreurMontage& e) {
    FAIL() << e.message.toStdString();
  }
  const std::vector<int> rampe = ligne(enregistrement, 0.5, kHauteur / 2);
  ASSERT_EQ(rampe.size(), static_cast<size_t>(kLargeur)) << "the render is not 640 x 360";

  // A 427 x 240 window, scaled back: the middle column shows the window's centre, the edges
  // lie 213 columns of the recording either side of it.
  struct Vue {
    double secondes;
    int centre;
  };
  // On the left from the start (clamped at the recording's edge), on the right at the end.
  const Vue vues[] = {{0.8, 213}, {2.9, 426}};
  for (const Vue& vue : vues) {
    const std::vector<int> montree = ligne(rendu, vue.secondes, kHauteur / 2);
    ASSERT_EQ(montree.size(), static_cast<size_t>(kLargeur)) << vue.secondes;
    EXPECT_NEAR(colonneDe(rampe, montree[kLargeur / 2]), vue.centre, 6) << vue.secondes;
    EXPECT_NEAR(colonneDe(rampe, montree[20]), vue.centre - 213 + 20 / 1.5, 6) << vue.secondes;
    EXPECT_NEAR(colonneDe(rampe, montree[kLargeur - 20]), vue.centre + 213 - 20 / 1.5, 6) << vue.secondes;
  }
  // In between, the centre trails the cursor crossing to the right.
  int avant = 0;
  for (const double secondes : {0.8, 1.3, 1.6, 1.9, 2.2, 2.9}) {
    const int centre = colonneDe(rampe, ligne(rendu, secondes, kHauteur / 2)[kLargeur / 2]);
    EXPECT_GE(centre, avant - 2) << secondes;
    avant = centre;
  }
  const int aMiChemin = colonneDe(rampe, ligne(rendu, 1.6, kHauteur / 2)[kLargeur / 2]);
  EXPECT_GT(aMiChemin, 230);
  EXPECT_LT(aMiChemin, 400);  // the cursor is at 376 by then, and the window glides behind it
}

TEST_F(EffetsClicMedia, TheRecordersLandscapeExportIgnoresTheZoomFrameForFrame) {
  const QString sansZoom = exportDuRecorder(1.0);
  const QString avecZoom = exportDuRecorder(1.5);
  ASSERT_FALSE(sansZoom.isEmpty());
  ASSERT_FALSE(avecZoom.isEmpty());
  ASSERT_NE(sansZoom, avecZoom);
  const auto empreintes = [](const QString& video) {
    QByteArrayList lignes = executer({QStringLiteral("-i"), video, QStringLiteral("-f"), QStringLiteral("framemd5"),
                                      QStringLiteral("-")})
                                .value_or(QByteArray())
                                .split('\n');
    lignes.removeIf([](const QByteArray& l) { return l.startsWith('#') || l.isEmpty(); });
    return lignes;
  };
  const QByteArrayList images = empreintes(avecZoom);
  EXPECT_GT(images.size(), 80);
  EXPECT_EQ(images, empreintes(sansZoom));
  // The whole picture: the middle column is the recording's.
  const std::vector<int> rampe = ligne(enregistrement, 0.5, kHauteur / 2);
  const std::vector<int> montree = ligne(avecZoom, 2.9, kHauteur / 2);
  ASSERT_EQ(montree.size(), static_cast<size_t>(kLargeur));
  EXPECT_NEAR(colonneDe(rampe, montree[kLargeur / 2]), kLargeur / 2, 6);
  EXPECT_NEAR(colonneDe(rampe, montree[20]), 20, 6);
}

}  // namespace
