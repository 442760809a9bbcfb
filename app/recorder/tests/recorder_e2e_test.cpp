// The recorder screen over the real capture plugin, driven like a user on a real X display: a take
// of a few seconds, its review with the preview playing, one passage cut with the trim bar's cut
// button, then the export, whose file must last exactly what the edit keeps.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>

#include <app/apparence/controles/choice_button.h>
#include <app/apparence/controles/segmented.h>
#include <app/apparence/controles/switch_row.h>
#include <app/apparence/controles/toggle_switch.h>
#include <app/apparence/icones.h>
#include <app/apparence/polices.h>
#include <app/recorder/preview_card.h>
#include <app/recorder/record_button.h>
#include <app/recorder/recorder_screen.h>
#include <app/recorder/recorder_screen_state.h>
#include <app/recorder/recorder_settings_view.h>
#include <app/recorder/recorder_take_view.h>
#include <app/recorder/recorder_widgets.h>
#include <app/recorder/trim_bar.h>
#include "recorder_screen_fixture.h"
#include <orvane_capture/orvane_preview.h>
#include <orvane_capture/preview_controller.h>

namespace {

using std::chrono::microseconds;

// Generous: a loaded two-core machine encodes and decodes slowly, but never this slowly.
constexpr int kStepTimeout = 30'000;
constexpr int kExportTimeout = 90'000;

bool soundServerAnswers() {
  QProcess pactl;
  pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
  if (!pactl.waitForFinished(10'000)) {
    pactl.kill();
    pactl.waitForFinished();
    return false;
  }
  return pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
}

// A media file as ffprobe reads it: its container's length (negative when unreadable) and the
// kinds of its streams.
struct Probe {
  double seconds = -1;
  QStringList streams;
};

Probe probe(const QString& path) {
  QProcess ffprobe;
  ffprobe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                 QStringLiteral("format=duration:stream=codec_type"), QStringLiteral("-of"),
                 QStringLiteral("default=noprint_wrappers=1"), path});
  Probe facts;
  if (!ffprobe.waitForFinished(30'000) || ffprobe.exitCode() != 0) return facts;
  for (const QString& line : QString::fromUtf8(ffprobe.readAllStandardOutput()).split(QLatin1Char('\n'))) {
    const QString value = line.section(QLatin1Char('='), 1).trimmed();
    if (line.startsWith(QStringLiteral("codec_type="))) facts.streams.append(value);
    if (!line.startsWith(QStringLiteral("duration="))) continue;
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    if (ok && seconds > 0) facts.seconds = seconds;
  }
  return facts;
}

double secondsOf(microseconds time) { return static_cast<double>(time.count()) / 1e6; }

QString describe(const QList<OrvaneSegment>& segments) {
  QStringList parts;
  for (const OrvaneSegment& segment : segments) {
    parts.append(
        QStringLiteral("%1–%2 s").arg(secondsOf(segment.start), 0, 'f', 3).arg(secondsOf(segment.end), 0, 'f', 3));
  }
  return parts.join(QStringLiteral(", "));
}

// A soft 440 Hz tone played on the sound server's default output for `seconds`, so that its
// monitor has something to give: an idle null sink's monitor delivers no samples at all.
class Tone {
 public:
  explicit Tone(double seconds) {
    constexpr int kRate = 48000;
    QByteArray samples(static_cast<qsizetype>(seconds * kRate) * static_cast<qsizetype>(sizeof(float)),
                       Qt::Uninitialized);
    auto* sample = reinterpret_cast<float*>(samples.data());
    for (qsizetype i = 0; i < samples.size() / static_cast<qsizetype>(sizeof(float)); ++i) {
      sample[i] = 0.2f * static_cast<float>(std::sin(2 * M_PI * 440 * static_cast<double>(i) / kRate));
    }
    _player.start(QStringLiteral("pacat"), {QStringLiteral("--playback"), QStringLiteral("--format=float32le"),
                                            QStringLiteral("--rate=48000"), QStringLiteral("--channels=1")});
    if (!_player.waitForStarted(10'000)) return;
    _player.write(samples);
    _player.closeWriteChannel();
  }
  ~Tone() {
    _player.kill();
    _player.waitForFinished(10'000);
  }

 private:
  QProcess _player;
};

// The recorder screen in the test's window, with the sound server's system sound at hand.
class RecorderEndToEnd : public recorder_testing::RecorderScreenFixture {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "no X display answers on DISPLAY";
    if (!soundServerAnswers()) GTEST_SKIP() << "no PulseAudio server answers";
    RecorderScreenFixture::SetUp();
  }

  void TearDown() override {
    if (frameObserver != 0) engine->textures.RemoveFrameObserver(frameObserver);
    RecorderScreenFixture::TearDown();
  }

  static void click(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  }

  RecorderScreenState& state() { return screen->state(); }
  OrvanePreviewController& preview() { return state().preview(); }
  double playhead() { return preview().position(); }

  QPointer<RecorderScreen> screen;
  int frameObserver = 0;
};

TEST_F(RecorderEndToEnd, RecordsReviewsCutsAPassageAndExportsWhatIsKept) {
  window.setWindowTitle(QStringLiteral("Orvane"));
  screen = fill(new RecorderScreen(nullptr, &window));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !state().loading(); }, kStepTimeout));
  ASSERT_EQ(screen->body(), RecorderScreen::Body::settings) << "capture not permitted on this display";
  ASSERT_EQ(screen->shownError(), std::nullopt);

  // No countdown, and 30 frames a second, which a shared machine keeps up with.
  CaptureSettings* settings = screen->settings();
  click(settings->countdownChoice()->segments().at(0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return state().countdownSeconds() == 0; }, kStepTimeout));
  click(settings->fpsChoice()->segments().at(0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return state().fps() == 30; }, kStepTimeout));

  // The sound of the take is the system sound, the monitor of the server's null sink, with a tone
  // playing on that sink; when the server lists no source at all the take is recorded without sound.
  const bool withSound = !state().audioSources().isEmpty();
  std::unique_ptr<Tone> tone;
  if (withSound) {
    ASSERT_TRUE(std::any_of(state().audioSources().begin(), state().audioSources().end(),
                            [](const OrvaneAudioSource& source) { return source.id == "system-audio"; }));
    click(settings->audioRow()->toggle());
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().audioEnabled() && !state().busy(); }, kStepTimeout));
    DropDown* picker = settings->sourcePicker();
    for (int step = 0; step < picker->count() && state().audioSourceId() != "system-audio"; ++step) {
      picker->setFocus();
      QTest::keyClick(picker, Qt::Key_Up);
      orvane_app_test::CapturePluginEngine::settle();
    }
    ASSERT_EQ(state().audioSourceId(), std::optional<QString>(QStringLiteral("system-audio")));
    tone = std::make_unique<Tone>(8.0);
  }

  // A take of about three seconds, started and stopped with the record button.
  click(screen->recordButton());
  ASSERT_TRUE(QTest::qWaitFor([&] { return state().state().isRecording && !state().busy(); }, kStepTimeout))
      << state().error().value_or(QString()).toStdString();
  EXPECT_EQ(screen->body(), RecorderScreen::Body::live);
  EXPECT_TRUE(screen->recordButton()->recording());
  double loudest = -1;
  const auto listen = QObject::connect(&state(), &RecorderScreenState::changed,
                                       [&] { loudest = std::max(loudest, state().state().audioLevel); });
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return state().state().elapsed >= microseconds(3'000'000) && (!withSound || loudest > 0); }, kStepTimeout))
      << "loudest sound level " << loudest;
  QObject::disconnect(listen);
  click(screen->recordButton());
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen->body() == RecorderScreen::Body::take; }, kStepTimeout))
      << state().error().value_or(QString()).toStdString();
  ASSERT_TRUE(state().take().has_value());
  const RecordingResult take = *state().take();
  EXPECT_TRUE(take.videoPath.startsWith(videos)) << take.videoPath.toStdString();
  EXPECT_TRUE(QFileInfo::exists(take.videoPath));
  EXPECT_EQ(take.hasAudio, withSound);
  EXPECT_NEAR(secondsOf(take.duration), 3.0, 1.0);

  // The review: the preview card plays the take into its texture.
  PreviewCard* card = screen->previewCard();
  ASSERT_NE(card, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->preview()->textureId().has_value(); }, kStepTimeout));
  const int64_t texture = *card->preview()->textureId();
  auto frames = std::make_shared<std::atomic<int>>(0);
  frameObserver = engine->textures.AddFrameObserver([frames, texture](int64_t id) {
    if (id == texture) ++*frames;
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return !card->waiting() && preview().playing(); }, kStepTimeout));
  ASSERT_TRUE(QTest::qWaitFor([&] { return *frames >= 5 && playhead() > 0.2; }, kStepTimeout));
  EXPECT_EQ(screen->shownError(), std::nullopt);
  TrimBar* bar = card->trimBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->playButton()->toolTip(), QStringLiteral("Pause"));

  // Cuts from where the playhead is to where it is a second later.
  RecorderButton* cut = bar->cutButton();
  EXPECT_EQ(cut->label(), QStringLiteral("Couper d'ici…"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return playhead() >= secondsOf(preview().trimIn()) + 0.4; }, kStepTimeout));
  click(cut);
  ASSERT_TRUE(bar->cutStart().has_value());
  EXPECT_EQ(cut->label(), QStringLiteral("…jusqu'ici"));
  const double from = secondsOf(*bar->cutStart());
  // Should the preview stop at the end of the take first, the cut runs up to there.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return playhead() >= from + 1.0 || (!preview().playing() && playhead() > from + 0.2); }, kStepTimeout));
  click(cut);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->cutStart().has_value(); }, kStepTimeout));
  EXPECT_EQ(cut->label(), QStringLiteral("Couper d'ici…"));
  ASSERT_EQ(preview().cuts().size(), 1);
  ASSERT_EQ(bar->chips().size(), 1);
  const OrvaneSegment removed = preview().cuts().at(0);
  EXPECT_NEAR(secondsOf(removed.start), from, 1e-6);
  EXPECT_GT(removed.duration(), TrimBar::kShortestCut);

  const QList<OrvaneSegment> kept = preview().keptSegments();
  ASSERT_FALSE(kept.isEmpty());
  microseconds keptLength{0};
  for (const OrvaneSegment& segment : kept) keptLength += segment.duration();
  EXPECT_EQ(state().exportDuration(), keptLength);
  EXPECT_LT(keptLength, preview().duration());

  // The export, from the summary's button, until its card shows.
  click(screen->exportSummary()->exportButton());
  ASSERT_TRUE(QTest::qWaitFor([&] { return state().exported().has_value() && !state().exporting(); }, kExportTimeout))
      << state().error().value_or(QString()).toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen->exportedCard()->isVisible(); }, kStepTimeout));
  EXPECT_EQ(screen->shownError(), std::nullopt);
  const ExportResult exported = *state().exported();
  EXPECT_TRUE(exported.videoPath.endsWith(QStringLiteral(".mp4"))) << exported.videoPath.toStdString();
  EXPECT_TRUE(exported.videoPath.startsWith(home.path())) << exported.videoPath.toStdString();
  EXPECT_NE(QFileInfo(exported.videoPath).canonicalFilePath(), QFileInfo(take.videoPath).canonicalFilePath());

  // Two frames at the take's rate, and an AAC frame and some for the encoder's rounding.
  const double tolerance = 2.0 / state().fps() + 0.05;
  const Probe file = probe(exported.videoPath);
  ASSERT_GT(file.seconds, 0) << "ffprobe cannot read " << exported.videoPath.toStdString();
  const std::string edit = QStringLiteral("take of %1 s (%2 s of pictures), kept %3")
                               .arg(secondsOf(preview().duration()))
                               .arg(secondsOf(take.duration))
                               .arg(describe(kept))
                               .toStdString();
  EXPECT_NEAR(file.seconds, secondsOf(keptLength), tolerance) << edit;
  EXPECT_NEAR(secondsOf(exported.duration), file.seconds, tolerance) << "the exported card's length, " << edit;
  EXPECT_TRUE(file.streams.contains(QStringLiteral("video")));
  EXPECT_EQ(file.streams.contains(QStringLiteral("audio")), take.hasAudio) << file.streams.join(' ').toStdString();
}

}  // namespace
