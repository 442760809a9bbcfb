/*
 * Drives the recorder screen with clicks and key presses against a scripted plugin, and checks
 * which body, banners and buttons show at each stage of a take. The fixture's constructor scripts
 * the usual answers; a test that needs others must set, hold or fail them before the step that
 * asks for them. From there the helpers walk the screen forward: make() to the settings,
 * startTake() and recordFor() to the live view, reviewTake() to the loaded preview. Plugin events
 * and replies are sent by hand, so a take of 95 s lasts no real time. The last part reuses the
 * same fixture to save a picture of each main state in both palettes.
 */
#include "app/recorder_screen.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "app/countdown_overlay.h"
#include "app/live_estimate.h"
#include "app/preview_card.h"
#include "app/record_button.h"
#include "app/recorder_banners.h"
#include "app/recorder_gate_view.h"
#include "app/recorder_live_view.h"
#include "app/recorder_screen_state.h"
#include "app/recorder_settings_view.h"
#include "app/recorder_take_view.h"
#include "app/recorder_widgets.h"
#include "app/tests/ui_test_support.h"
#include "app/trim_bar.h"
#include "orvane_capture/preview_controller.h"
#include "orvane_capture/tests/scripted_plugin.h"

namespace {

using namespace capture_testing;
using std::chrono::microseconds;

// Adding 0.5 before the truncating cast rounds to the nearest microsecond, for times of zero or
// more: 1.0000007 s becomes 1000001.2 and then 1000001.
constexpr microseconds s(double seconds) { return microseconds(static_cast<int64_t>(seconds * 1'000'000 + 0.5)); }

// Says yes without showing anything, so that a step which asks the user goes on unattended.
class YesAsker : public RecorderAsker {
 public:
  QCoro::Task<bool> ask(QWidget*, RecorderQuestion) override { co_return true; }
};

// Displays share one size and scale, so only the id, the name and isMain tell two of them apart.
EncodableValue display(int64_t id, const char* name, bool isMain) {
  return EncodableMap{{"id", EncodableValue::FromInteger(id)}, {"width", 1920}, {"height", 1080},
                      {"scaleFactor", 1.0}, {"isMain", isMain}, {"name", name}};
}

// Whether a source is the system sound follows from its id alone, so the id must be exactly
// "system-audio" for that flag to be set.
EncodableValue source(const char* id, const char* name, const char* transport, const char* connector, bool isDefault,
                      bool available = true) {
  EncodableMap map{{"id", id},
                   {"name", name},
                   {"isSystemAudio", std::string(id) == "system-audio"},
                   {"isDefault", isDefault},
                   {"isAvailable", available},
                   {"transport", transport},
                   {"connector", connector}};
  // The reason is present only on an unavailable source; an available one lacks the key
  // altogether.
  if (!available) map.Set("unavailableReason", "rien n'est branché");
  // Only the USB microphone carries connection and format labels, so the list also holds sources
  // without these keys.
  if (std::string(id) == "usb-mic") map.Set("connectionLabel", "USB 2.0");
  if (std::string(id) == "usb-mic") map.Set("formatLabel", "48 kHz · mono");
  return map;
}

// The frame count supposes 60 frames a second, so 95 s gives 5700. The metadata path is the video
// path with a suffix added, as in "/v/prise.mp4.orvane.json".
EncodableMap take(const std::string& path, double seconds) {
  return EncodableMap{{"videoPath", path},         {"metadataPath", path + ".orvane.json"},
                      {"durationSeconds", seconds}, {"frameCount", static_cast<int64_t>(seconds * 60)},
                      {"droppedCount", 0},          {"width", 1920},
                      {"height", 1080},             {"hasAudio", true}};
}

// The frame count runs a little under 60 a second and is cut to a whole number: 2 s gives 119.4,
// sent as 119.
EncodableMap liveState(double seconds, double level) {
  return EncodableMap{{"event", "state"},
                      {"isRecording", true},
                      {"elapsedSeconds", seconds},
                      {"frameCount", static_cast<int64_t>(seconds * 59.7)},
                      {"droppedCount", 0},
                      {"audioLevel", level}};
}

// A desktop as a take would show it, for the preview's texture.
class DesktopFrame {
 public:
  // The picture is painted once, here; later requests for a frame get the same pixels.
  DesktopFrame() : _image(640, 360, QImage::Format_ARGB32) {
    QPainter painter(&_image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 640, 360);
    sky.setColorAt(0, QColor(0x1d, 0x3b, 0x6e));
    sky.setColorAt(1, QColor(0x5a, 0x2d, 0x82));
    painter.fillRect(_image.rect(), sky);
    painter.fillRect(QRect(0, 0, 640, 18), QColor(52, 56, 68));
    painter.setBrush(QColor(245, 246, 250));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(70, 48, 380, 250), 6, 6);
    painter.setBrush(QColor(225, 228, 236));
    painter.drawRoundedRect(QRectF(70, 48, 380, 26), 6, 6);
    painter.setBrush(QColor(120, 130, 150));
    // The modulo varies the bar lengths like lines of text: 200, 237, 274, 311, then 148 % 120 =
    // 28 gives 228.
    for (int line = 0; line < 7; ++line) painter.drawRect(QRectF(92, 96 + line * 24, 200 + (line * 37) % 120, 8));
    painter.setBrush(QColor(124, 92, 255));
    painter.drawRoundedRect(QRectF(480, 120, 120, 140), 6, 6);
    // Painting must be over before the pixel pointer is taken below. Changing _image afterwards
    // could move its pixels and leave _frame with an old pointer.
    painter.end();
    _frame = {_image.constBits(), 640, 360};
  }

  // The callback ignores the size asked for and hands out the address of _frame. It holds this, so
  // the object must stay where it was built, and it must not be called before the constructor
  // ends, since _image and _frame are initialised after it.
  orvane::engine::PixelBufferTexture texture{[this](size_t, size_t) { return &_frame; }};

 private:
  QImage _image;
  // Made from a raw pointer into _image, which must live as long as this is read.
  orvane::engine::PixelBuffer _frame;
};

// The recorder screen over a scripted plugin: capture permitted, two screens, the system sound,
// a USB microphone and an unplugged jack; takes of 95 s with their preview on a desktop picture.
class Screen : public ClientHost {
 protected:
  // The texture is registered first because its id is needed twice: in the name of the player's
  // channel and as the answer to createPreview. A different id in either place would part the
  // preview from its scripted player.
  Screen() {
    textureId = textures.RegisterTexture(&desktop.texture);
    player = std::make_unique<ScriptedChannel>(hub.platform(), previewChannelName(textureId));
    plugin.answer("hasPermission", true);
    plugin.answer("listDisplays",
                  EncodableList{display(1, "DELL U2720Q", true), display(2, "Écran intégré", false)});
    plugin.answer("listAudioSources",
                  EncodableList{source("system-audio", "Son du système", "system", "", false),
                                source("usb-mic", "Yeti Nano", "usb", "usb-c", true),
                                source("jack", "Entrée ligne", "jack", "jack-3.5", false, false)});
    plugin.answer("recoverPending", EncodableList{});
    plugin.answer("retakeShortcut", "Ctrl+Alt+R");
    plugin.answer("hasMicrophonePermission", true);
    plugin.answer("startRecording", "/v/prise.mp4");
    plugin.answer("stopRecording", take("/v/prise.mp4", 95.0));
    plugin.answer("markRetake", 20.0);
    plugin.answer("detectLeadingSilence", 0.0);
    plugin.answer("readMarkers", EncodableList{});
    plugin.answer("createPreview", EncodableValue::FromInteger(textureId));
    // The size agrees with the rates: (6,000,000 + 160,000) bits a second for 75 s, divided by 8,
    // is 57,750,000 bytes.
    plugin.answer("estimateExport", EncodableMap{{"width", 1920},
                                                 {"height", 1080},
                                                 {"durationSeconds", 75.0},
                                                 {"videoBitrate", 6'000'000},
                                                 {"audioBitrate", 160'000},
                                                 {"bytes", 57'750'000},
                                                 {"isCopy", false}});
    plugin.answer("exportTake", EncodableMap{{"videoPath", "/v/prise-export.mp4"},
                                             {"durationSeconds", 75.0},
                                             {"width", 1920},
                                             {"height", 1080}});
    // The player reports the same 95 s as the stopped take, so that cuts and labels work on one
    // length.
    player->answer("load", 95.0);
  }

  // The screen goes first, while the texture and the player's channel still exist, and the texture
  // is unregistered last. This must happen here, because textures outlives desktop and would
  // otherwise keep a pointer to a destroyed object.
  ~Screen() override {
    view.reset();
    settle();
    textures.UnregisterTexture(textureId);
  }

  // Answers that the screen reads while loading must be scripted before this call. It uses EXPECT
  // because ASSERT cannot return from a function with a result; if loading never ends, the failure
  // is recorded and the test still goes on.
  RecorderScreen& make(QSize size = QSize(1000, 820)) {
    view = std::make_unique<RecorderScreen>(std::make_unique<YesAsker>());
    view->resize(size);
    view->show();
    EXPECT_TRUE(spinUntil([&] { return !view->state().loading(); }));
    return *view;
  }

  // Needs a screen: call it only after make(), or after the test has set view itself.
  RecorderScreenState& state() { return view->state(); }

  // Waits until the start has been sent and is no longer busy, which holds for a refused start as
  // well as for a good one. It does not wait for the live view, which recordFor() brings. A failed
  // ASSERT here leaves this helper only, not the test.
  void startTake(int countdown) {
    state().setCountdownSeconds(countdown);
    click(view->recordButton());
    ASSERT_TRUE(spinUntil([&] { return plugin.last("startRecording") != nullptr && !state().busy(); }));
  }

  // Reports an elapsed time without letting it pass, then waits for the live body. The wait is
  // here because the tests see that body only after a state event from the plugin.
  void recordFor(double seconds, double level) {
    events.send(liveState(seconds, level));
    ASSERT_TRUE(spinUntil([&] { return view->body() == RecorderScreen::Body::live; }));
  }

  // A take stopped and loaded in the preview, which has then started playing.
  void reviewTake() {
    startTake(0);
    recordFor(95, 0.2);
    click(view->recordButton());
    ASSERT_TRUE(spinUntil([&] { return view->body() == RecorderScreen::Body::take; }));
    // The body changes before the player has finished loading, so the play call is awaited too; it
    // shows that the preview is ready.
    ASSERT_TRUE(spinUntil([&] { return player->last("play") != nullptr; }));
    // Nothing else announces a frame in these tests, so the picture has to be declared available
    // by hand.
    textures.MarkTextureFrameAvailable(textureId);
    settle();
  }

  // Qt drops mouse events on a disabled widget. Without this check, a click on a disabled button
  // would only show up later, as a wait that runs out.
  void click(QWidget* button) {
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  }

  // Fires the timer's signal directly, so that a second of countdown passes at once. The timer is
  // found by its object name, which must stay the same in the state object.
  void tickCountdown() {
    auto* timer = state().findChild<QTimer*>(QStringLiteral("recorderCountdown"));
    ASSERT_NE(timer, nullptr);
    QMetaObject::invokeMethod(timer, "timeout");
  }

  // The window has to be active before the key is sent, since Qt does not trigger a window's
  // shortcuts while it is inactive.
  void press(Qt::Key key) {
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QTest::keyClick(view.get(), key, Qt::ControlModifier | Qt::AltModifier);
  }

  // Counts over all the calls the plugin has logged, those made while loading included, so an
  // expected number is a total for the test and not for its last step.
  size_t count(const std::string& method) const {
    const auto names = plugin.methods();
    return static_cast<size_t>(std::count(names.begin(), names.end(), method));
  }

  // Declared before the player and the screen, so it is destroyed after both.
  DesktopFrame desktop;
  int64_t textureId = 0;
  std::unique_ptr<ScriptedChannel> player;
  std::unique_ptr<RecorderScreen> view;
};

// The permission reply is held back to keep the screen in its loading state. The screen is built
// by hand because make() would wait for a loading that cannot end yet.
TEST_F(Screen, ListsTheDevicesThenShowsTheSettings) {
  plugin.hold("hasPermission");
  view = std::make_unique<RecorderScreen>(std::make_unique<YesAsker>());
  view->show();
  EXPECT_EQ(view->body(), RecorderScreen::Body::loading);
  EXPECT_FALSE(view->recordButton()->isVisible());

  // The held reply exists only once the call has reached the plugin, so it cannot be completed
  // earlier.
  ASSERT_TRUE(spinUntil([&] { return plugin.held != nullptr; }));
  plugin.held->Success(EncodableValue(true));
  ASSERT_TRUE(spinUntil([&] { return !state().loading(); }));
  EXPECT_EQ(view->body(), RecorderScreen::Body::settings);
  EXPECT_TRUE(view->settings()->isVisible());
  EXPECT_TRUE(view->recordButton()->isVisible());
  EXPECT_TRUE(view->recordButton()->hasAction());
  EXPECT_EQ(view->settings()->displayPicker()->currentText(), QStringLiteral("DELL U2720Q"));
  EXPECT_EQ(view->settings()->outputText(), QStringLiteral("1920 × 1080 · H.264"));
  EXPECT_EQ(view->shownError(), std::nullopt);
}

// Two things go wrong at once, a refused permission and a failing source list, to show that the
// gate wins over the error.
TEST_F(Screen, BehindThePermissionGateNeitherErrorNorRecordButtonShows) {
  plugin.answer("hasPermission", false);
  plugin.fail("listAudioSources", "audio_unavailable", "Le serveur de son ne répond pas.");
  make();
  EXPECT_EQ(view->body(), RecorderScreen::Body::gate);
  // The error must be present in the state; otherwise the empty banner checked next would prove
  // nothing about the gate hiding it.
  ASSERT_TRUE(state().error().has_value());
  EXPECT_EQ(view->shownError(), std::nullopt);
  EXPECT_FALSE(view->recordButton()->isVisible());
  // The global shortcut does nothing here either.
  press(Qt::Key_S);
  // A refused shortcut gives no condition to wait for, so pending work is run before checking that
  // no start was sent.
  settle();
  EXPECT_EQ(plugin.last("startRecording"), nullptr);

  // Both answers are replaced before the retry, which asks for them again.
  plugin.answer("hasPermission", true);
  plugin.answer("listAudioSources", EncodableList{});
  click(view->gate()->retryButton());
  ASSERT_TRUE(spinUntil([&] { return view->body() == RecorderScreen::Body::settings; }));
  // One call from the first load and one from the retry.
  EXPECT_EQ(count("hasPermission"), 2u);
  EXPECT_TRUE(view->recordButton()->isVisible());
}

// startTake() also returns on a refused start. No state event follows, so the settings stay, with
// the plugin's own message above them.
TEST_F(Screen, AFailedStartShowsItsErrorOverTheSettings) {
  plugin.fail("startRecording", "display_busy", "L'écran choisi est occupé.");
  make();
  startTake(0);
  EXPECT_EQ(view->body(), RecorderScreen::Body::settings);
  EXPECT_EQ(view->shownError(), QStringLiteral("L'écran choisi est occupé."));
  EXPECT_TRUE(view->errorBanner()->isVisible());
}

// Holding the reply keeps the start pending. The click is made directly, since startTake() would
// wait for the busy state to end.
TEST_F(Screen, TheRecordButtonWaitsForAStartUnderWay) {
  plugin.hold("startRecording");
  make();
  state().setCountdownSeconds(0);
  click(view->recordButton());
  ASSERT_TRUE(spinUntil([&] { return plugin.held != nullptr; }));
  EXPECT_FALSE(view->recordButton()->hasAction());
  EXPECT_FALSE(view->recordButton()->isEnabled());
  plugin.held->Success(EncodableValue("/v/prise.mp4"));
  ASSERT_TRUE(spinUntil([&] { return view->recordButton()->hasAction(); }));
  // The button is checked as a stop button only after the plugin has reported a running take.
  recordFor(2, -1);
  EXPECT_TRUE(view->recordButton()->recording());
  EXPECT_EQ(view->recordButton()->toolTip(), RecordButton::kStopTip);
}

// startTake() returns once the plugin has accepted the start, with 3 still showing: the start does
// not wait for the countdown to end.
TEST_F(Screen, TheCountdownCoversEverythingUntilItEnds) {
  make();
  startTake(3);
  ASSERT_TRUE(view->countdown()->isVisible());
  EXPECT_EQ(view->countdown()->secondsLeft(), 3);
  EXPECT_EQ(view->countdown()->geometry(), view->rect());
  const QPoint ring = view->recordButton()->geometry().center();
  // The topmost widget over the record button is the veil, so a click there cannot reach the
  // button.
  EXPECT_EQ(view->childAt(ring), view->countdown());
  // The take records under the veil.
  recordFor(1, 0.1);
  // Two ticks go from 3 to 2 and from 2 to 1; the third, after the loop, takes the veil away.
  for (int left : {2, 1}) {
    tickCountdown();
    EXPECT_EQ(view->countdown()->secondsLeft(), left);
  }
  tickCountdown();
  EXPECT_FALSE(view->countdown()->isVisible());
  EXPECT_EQ(view->body(), RecorderScreen::Body::live);
}

TEST_F(Screen, NoCountdownShowsNoVeil) {
  make();
  startTake(0);
  EXPECT_FALSE(view->countdown()->isVisible());
}

// The same key starts and stops, depending on the state. Marking by key and by button must lead to
// the same call, hence two markRetake calls in the end.
TEST_F(Screen, ShortcutsStartMarkAndStopATake) {
  make();
  state().setCountdownSeconds(0);
  press(Qt::Key_S);
  // The same wait as in startTake(), written out because the take starts from a key and not from a
  // click.
  ASSERT_TRUE(spinUntil([&] { return plugin.last("startRecording") != nullptr && !state().busy(); }));
  recordFor(30, 0.5);
  press(Qt::Key_R);
  ASSERT_TRUE(spinUntil([&] { return state().retakeCount() == 1; }));
  EXPECT_EQ(view->liveReadout()->retakeButton()->label(), QStringLiteral("Reprise marquée ×1"));
  click(view->liveReadout()->retakeButton());
  ASSERT_TRUE(spinUntil([&] { return state().retakeCount() == 2; }));
  press(Qt::Key_S);
  ASSERT_TRUE(spinUntil([&] { return view->body() == RecorderScreen::Body::take; }));
  EXPECT_EQ(count("markRetake"), 2u);
}

// The export's reply is held so that the screen can be examined in the middle of an export, then
// released to check that the controls come back.
TEST_F(Screen, TheReviewExportsWithEverythingElseDisabled) {
  make();
  plugin.hold("exportTake");
  reviewTake();
  PreviewCard* card = view->previewCard();
  ASSERT_NE(card, nullptr);
  ASSERT_TRUE(spinUntil([&] { return !card->waiting(); }));
  // The title is built from the scripted take: its length with one decimal, its size, and "audio"
  // because hasAudio is true.
  EXPECT_EQ(view->resultCard()->titleText(), QStringLiteral("Prise originale · 95.0 s · 1920×1080 · audio"));
  EXPECT_EQ(view->exportSummary()->shapeText(), QStringLiteral("Paysage · Natif · Compact"));
  EXPECT_FALSE(view->exportedCard()->isVisible());

  click(view->exportSummary()->exportButton());
  ASSERT_TRUE(spinUntil([&] { return plugin.held != nullptr; }));
  // The fraction is shown as a whole percentage, so 0.42 reads as 42 %.
  events.send(EncodableMap{{"event", "exportProgress"}, {"fraction", 0.42}});
  ASSERT_TRUE(spinUntil([&] { return view->exportSummary()->progressText() == QStringLiteral("Export 42 %"); }));
  // While the export runs, recording, going back, export settings, cutting and playing are all
  // refused; cancelling must stay possible.
  EXPECT_FALSE(view->recordButton()->hasAction());
  EXPECT_FALSE(view->backButton()->isEnabled());
  EXPECT_FALSE(view->exportSummary()->settingsButton()->isEnabled());
  EXPECT_FALSE(card->trimBar()->cutButton()->isEnabled());
  EXPECT_FALSE(card->trimBar()->playButton()->isEnabled());
  EXPECT_TRUE(view->exportSummary()->cancelButton()->isEnabled());
  // The shortcut is refused like the button.
  press(Qt::Key_S);
  settle();
  // The one call is the start of the take under review; a second would mean that the shortcut got
  // through.
  EXPECT_EQ(count("startRecording"), 1u);

  // This reply is used in place of the fixture's exportTake answer, so the card must show 95.0 s
  // and not 75.
  plugin.held->Success(EncodableMap{{"videoPath", "/v/prise-export.mp4"},
                                    {"durationSeconds", 95.0},
                                    {"width", 1920},
                                    {"height", 1080}});
  ASSERT_TRUE(spinUntil([&] { return view->exportedCard()->isVisible(); }));
  EXPECT_EQ(view->exportedCard()->detailText(), QStringLiteral("1920×1080 · 95.0 s"));
  EXPECT_TRUE(view->recordButton()->hasAction());
  EXPECT_TRUE(card->trimBar()->cutButton()->isEnabled());

  click(view->exportedCard()->doneButton());
  ASSERT_TRUE(spinUntil([&] { return view->body() == RecorderScreen::Body::settings; }));
  orvane_ui_test::viderSuppressions();
  EXPECT_EQ(view->previewCard(), nullptr);
  // Leaving the review must also let go of the preview's texture id, not only remove the card.
  EXPECT_FALSE(state().preview().textureId().has_value());
}

// A cancel takes two steps: the screen sends cancelExport, then the export call itself ends.
TEST_F(Screen, CancellingAnExportLeavesNoError) {
  make();
  plugin.hold("exportTake");
  reviewTake();
  click(view->exportSummary()->exportButton());
  ASSERT_TRUE(spinUntil([&] { return plugin.held != nullptr; }));
  click(view->exportSummary()->cancelButton());
  ASSERT_TRUE(spinUntil([&] { return plugin.last("cancelExport") != nullptr; }));
  // The plugin ends a cancelled export with an error. This code must be told apart from a real
  // failure, so no banner may appear.
  plugin.held->Error("export_cancelled", "Export annulé.");
  ASSERT_TRUE(spinUntil([&] { return !state().exporting(); }));
  EXPECT_EQ(view->shownError(), std::nullopt);
  EXPECT_TRUE(view->exportSummary()->exportButton()->isVisible());
  EXPECT_TRUE(view->backButton()->isEnabled());
}

TEST_F(Screen, NothingLeftToExportDisablesTheExportWithTheReason) {
  make();
  reviewTake();
  // One cut from 0 to 95 s covers the whole take, which leaves nothing to export.
  finish(state().preview().addCut(s(0), s(95)));
  settle();
  EXPECT_FALSE(view->exportSummary()->exportButton()->isEnabled());
  EXPECT_EQ(view->exportSummary()->refusal(),
            QStringLiteral("Tous les passages ont été retirés : il ne reste rien à exporter."));
  // Keeping everything undoes the cut, so the button comes back and the reason must be emptied
  // with it.
  click(view->previewCard()->trimBar()->keepAllButton());
  ASSERT_TRUE(spinUntil([&] { return view->exportSummary()->exportButton()->isEnabled(); }));
  EXPECT_EQ(view->exportSummary()->refusal(), QString());
}

// The plugin ends the take by itself here: the event carries the take as its result, and the
// review opens without a click on the record button.
TEST_F(Screen, AnInterruptedTakeComesWithANoticeThatCanBeHidden) {
  make();
  startTake(0);
  recordFor(12, -1);
  // A copy of the usual take with the interruption added. The event repeats the code and message
  // outside the result.
  EncodableMap kept = take("/v/prise.mp4", 12.0);
  kept.Set("interruptionCode", "display_lost");
  kept.Set("interruptionMessage", "L'écran enregistré a disparu.");
  events.send(EncodableMap{{"event", "interrupted"},
                           {"code", "display_lost"},
                           {"message", "L'écran enregistré a disparu."},
                           {"result", kept}});
  ASSERT_TRUE(spinUntil([&] { return view->body() == RecorderScreen::Body::take; }));
  ASSERT_TRUE(view->noticeBanner()->isVisible());
  EXPECT_EQ(view->noticeBanner()->message(), QStringLiteral("L'écran enregistré a disparu."));
  EXPECT_TRUE(view->resultCard()->warned());
  click(view->noticeBanner()->hideButton());
  EXPECT_FALSE(view->noticeBanner()->isVisible());
  click(view->noticeBanner()->diagnosticsButton());
}

// --- Pictures for a reviewer, in both palettes.

const QString kPictures = QStringLiteral(ORVANE_SCREENSHOTS_DIR);

// Creates the folder when needed. The image format follows from the extension in the name, and the
// path is printed if saving fails.
void write(QWidget& widget, const QString& name) {
  ASSERT_TRUE(QDir().mkpath(kPictures));
  const QString path = QDir(kPictures).filePath(name);
  ASSERT_TRUE(widget.grab().toImage().save(path)) << path.toStdString();
}

// The parameter chooses the palette: true is light, false is dark. It is set in the constructor,
// so it is in place before a test builds its screen.
class Pictures : public Screen, public ::testing::WithParamInterface<bool> {
 protected:
  Pictures() { orvane_ui_test::poserTheme(GetParam()); }
  // The theme outlives the fixture, so it is set back to dark for the tests that follow.
  ~Pictures() override { orvane_ui_test::poserTheme(false); }

  // Switches, the record button and the countdown digits move into place before a picture.
  static void letAnimationsEnd() { QTest::qWait(320); }

  // For example, "reglages" with the light palette gives recorder_reglages_clair.png.
  QString name(const char* state) const {
    return QStringLiteral("recorder_%1_%2.png").arg(QLatin1String(state), GetParam() ? "clair" : "sombre");
  }
};

// One take is followed from the settings to the review, and each picture needs the state left by
// the steps before it, so their order matters.
TEST_P(Pictures, OfTheRecorderScreenStateByState) {
  // A take file of its real size, so that the result card can tell it.
  QTemporaryDir folder;
  const std::string takePath = folder.filePath(QStringLiteral("prise.mp4")).toStdString();
  QFile file(QString::fromStdString(takePath));
  // resize() gives the file its length of 60,000,000 bytes without any content to write.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(60'000'000));
  file.close();
  // Replaces the fixture's answer, whose path does not lead to the file made here.
  plugin.answer("stopRecording", take(takePath, 95.0));

  make(QSize(1040, 860));
  // Idle, with sound on and the microphone chosen.
  finish(state().setAudioEnabled(true));
  letAnimationsEnd();
  write(*view, name("reglages"));

  startTake(3);
  letAnimationsEnd();
  write(*view, name("decompte"));

  // Three ticks use up the countdown of 3, so that the veil is gone from the next picture.
  tickCountdown();
  tickCountdown();
  tickCountdown();
  recordFor(83.4, 0.3);
  plugin.answer("markRetake", 20.0);
  click(view->liveReadout()->retakeButton());
  ASSERT_TRUE(spinUntil([&] { return state().retakeCount() == 1; }));
  letAnimationsEnd();
  write(*view, name("enregistrement"));

  // Scripted before the stop, because opening the review reads both. Together they give the one
  // cut checked below, from 3.0 s to the retake mark at 20.0 s.
  plugin.answer("detectLeadingSilence", 3.0);
  plugin.answer("readMarkers", EncodableList{EncodableMap{{"t", 20.0}, {"kind", "retake"}}});
  click(view->recordButton());
  ASSERT_TRUE(spinUntil([&] { return view->body() == RecorderScreen::Body::take; }));
  ASSERT_TRUE(spinUntil([&] { return player->last("play") != nullptr && !state().preview().cuts().isEmpty(); }));
  textures.MarkTextureFrameAvailable(textureId);
  bool ticked = false;
  // Puts the playhead at 41.3 s, paused. The reply tells that the screen has handled the tick, so
  // the cut started next begins from that position.
  player->invoke("tick", EncodableMap{{"position", 41.3}, {"isPlaying", false}},
                 [&](orvane::engine::MethodResponse) { ticked = true; });
  ASSERT_TRUE(spinUntil([&] { return ticked; }));
  // A second cut is under way.
  click(view->previewCard()->trimBar()->cutButton());
  // The estimate's line may not exist yet, so it is looked up again on each try, for 5 s at most.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        auto* line = view->exportSummary()->estimate()->findChild<QWidget*>(QStringLiteral("line"));
        return line != nullptr && line->isVisible();
      },
      5000));
  letAnimationsEnd();
  // The cut under way has no chip yet, so only the finished one counts. This is an ASSERT because
  // the next line reads the first chip.
  ASSERT_EQ(view->previewCard()->trimBar()->chips().size(), 1);
  EXPECT_EQ(view->previewCard()->trimBar()->chips()[0]->label(), QStringLiteral("00:03.0–00:20.0"));
  write(*view, name("revue"));
}

// The dark run comes first, as false is listed first; the suffix makes the palette readable in the
// test's name.
INSTANTIATE_TEST_SUITE_P(Palettes, Pictures, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Light" : "Dark"); });

}  // namespace
