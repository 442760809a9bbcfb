// A built-in piece chosen on the music screen, exported under a silent take by the real capture
// plugin: the music must be heard in the exported file, and looped to the end only when asked.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include <app/apparence/controles/switch_row.h>
#include <app/apparence/controles/toggle_switch.h>
#include <app/recorder/export_choices.h>
#include <app/musique/music_library.h>
#include <app/recorder/music_screen.h>
#include <app/recorder/range_slider.h>
#include <app/test_support/plugin_engine.h>
#include <orvane_capture/capture_channels.h>
#include <orvane_capture/native/host/orvane_capture_plugin_c_api.h>
#include <orvane_capture/orvane_capture.h>
#include <orvane_capture/tests/scripted_plugin.h>

namespace {

using std::chrono::microseconds;

// The mean level in dB of the file's sound from `start` for `length` seconds; +1 when unreadable.
double meanVolume(const QString& path, double start, double length) {
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"),
               {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-ss"), QString::number(start),
                QStringLiteral("-t"), QString::number(length), QStringLiteral("-i"), path, QStringLiteral("-vn"),
                QStringLiteral("-af"), QStringLiteral("volumedetect"), QStringLiteral("-f"), QStringLiteral("null"),
                QStringLiteral("-")});
  if (!ffmpeg.waitForFinished(60'000) || ffmpeg.exitCode() != 0) return 1;
  static const QRegularExpression mean(QStringLiteral("mean_volume: (-?[0-9.]+|-inf) dB"));
  const auto found = mean.match(QString::fromUtf8(ffmpeg.readAllStandardError()));
  if (!found.hasMatch()) return 1;
  return found.captured(1) == QStringLiteral("-inf") ? -200 : found.captured(1).toDouble();
}

class MusicExport : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    videos = home.filePath(QStringLiteral("Videos"));
    ASSERT_TRUE(QDir().mkpath(videos));
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_VIDEOS_DIR", QFile::encodeName(videos));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral(".local/share"))));

    // The pieces the build installed beside the program.
    const QString build = QStringLiteral(ORVANE_BUILD_DIR);
    MusicLibrary::useEnvironment(
        {build,
         std::make_shared<FolderAssetBundle>(build + QStringLiteral("/data/") + MusicLibrary::kAssetFolder),
         home.filePath(QStringLiteral("copies"))});

    // Six seconds of picture over a sound track of pure silence.
    take = videos + QStringLiteral("/prise.mp4");
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=320x240:rate=30"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("anullsrc=channel_layout=stereo:sample_rate=48000"), QStringLiteral("-t"),
                  QStringLiteral("6"), QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-c:a"),
                  QStringLiteral("aac"), QStringLiteral("-shortest"), take});
    ASSERT_TRUE(ffmpeg.waitForFinished(60'000));
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();

    engine = std::make_unique<Engine>(window);
  }

  void TearDown() override {
    MusicLibrary::useEnvironment(MusicLibrary::defaultEnvironment());
    engine.reset();
  }

  // Chooses the piece on the music screen as a user does, then plays only its first two seconds.
  void chooseOnTheScreen(const char* id, bool loop) {
    MusicScreen screen(*capture, settings, true, microseconds(6'000'000), []() -> QCoro::Task<> { co_return; });
    screen.resize(1100, 800);
    screen.show();
    capture_testing::settle();
    PieceRow* row = nullptr;
    for (PieceRow* candidate : screen.rows()) {
      if (candidate->piece().id == QLatin1String(id)) row = candidate;
    }
    ASSERT_NE(row, nullptr) << "the built-in library has no " << id;
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 4, row->height() / 2));
    ASSERT_TRUE(capture_testing::spinUntil([&] { return settings.musicPath.has_value(); }));
    emit screen.findChild<RangeSlider*>(QStringLiteral("trimSlider"))->moved(0, 2);
    if (settings.musicLoop != loop) screen.findChild<SwitchRow*>(QStringLiteral("loop"))->toggle()->click();
    ASSERT_EQ(settings.musicLoop, loop);
  }

  QString exportIt() {
    const ExportResult result =
        capture_testing::finish(::exportTake(*capture, take, QString(), settings, QList<OrvaneSegment>{}));
    return result.videoPath;
  }

  using Engine = orvane_app_test::CapturePluginEngine;

  QTemporaryDir home;
  QString videos;
  QString take;
  QWidget window;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<OrvaneCapture> capture = std::make_unique<OrvaneCapture>();
  ExportChoices settings;
};

TEST_F(MusicExport, TheChosenPieceIsHeardAndLoopsToTheEndWhenAsked) {
  chooseOnTheScreen("velours", true);
  const QString looped = exportIt();
  ASSERT_FALSE(looped.isEmpty());
  // Under the silent take: the music at its start, and again after its two seconds have run out.
  EXPECT_GT(meanVolume(looped, 1.0, 0.8), -45);
  EXPECT_GT(meanVolume(looped, 3.0, 1.0), -45);

  QFile::remove(looped);
  chooseOnTheScreen("velours", false);
  const QString once = exportIt();
  ASSERT_FALSE(once.isEmpty());
  EXPECT_GT(meanVolume(once, 1.0, 0.8), -45);
  // Played once: after its two seconds the take's silence alone.
  EXPECT_LT(meanVolume(once, 3.0, 1.0), -70);
}

}  // namespace
