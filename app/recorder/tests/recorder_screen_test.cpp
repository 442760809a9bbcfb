/*
 * Drives the recorder screen through the life of a take, from permission and settings to
 * recording, review and export, against a scripted plugin and player. The Screen fixture lays down
 * default answers; a test replaces those it needs before the step that asks for them, then acts by
 * clicks, shortcuts and sent events, and spins the event loop until the state or the view has
 * followed. A held call freezes a step so that the screen can be examined in the middle of it.
 * AtSize repeats this at two window sizes with presses sent through the window, and Pictures saves
 * images in both palettes.
 */
#include <app/recorder/recorder_screen.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTextLayout>
#include <QLineF>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QComboBox>
#include <QScrollBar>
#include <algorithm>
#include <QTimer>
#include <QWindow>
#include <memory>
#include <string>

#include <app/recorder/countdown_overlay.h>
#include <app/aide/menu_aide.h>
#include <app/recorder/recorder_dialogs.h>
#include <app/apparence/theme_orvane.h>
#include <app/recorder/live_estimate.h>
#include <app/recorder/preview_card.h>
#include <app/recorder/record_button.h>
#include <app/recorder/recorder_banners.h>
#include <app/recorder/recorder_gate_view.h>
#include <app/recorder/recorder_live_view.h>
#include <app/recorder/recorder_screen_state.h>
#include <app/recorder/recorder_settings_view.h>
#include <app/recorder/recorder_take_view.h>
#include <app/recorder/recorder_widgets.h>
#include <app/test_support/ui_test_support.h>
#include <app/apparence/controles/themed_text.h>
#include <app/recorder/trim_bar.h>
#include <orvane_capture/preview_controller.h>
#include <orvane_capture/tests/scripted_plugin.h>

// A window size prints as 460x620, so each sized test's name reads the same from run to run.
static void PrintTo(const QSize& size, std::ostream* out) { *out << size.width() << 'x' << size.height(); }

namespace {

using namespace capture_testing;
using std::chrono::microseconds;

// The half added before the cast, which truncates, rounds to the nearest microsecond for values
// from zero up: s(3) is 3,000,000 µs.
constexpr microseconds s(double seconds) { return microseconds(static_cast<int64_t>(seconds * 1'000'000 + 0.5)); }

// Accepts whatever question the screen asks, at once and without a dialog, so that no test has to
// stop and answer one. The dialogs themselves are exercised with RecorderDialogAsker in the
// Pictures tests.
class YesAsker : public RecorderAsker {
 public:
  QCoro::Task<bool> ask(QWidget*, RecorderQuestion) override { co_return true; }
};

// Each display measures 1920 by 1080 at a scale of 1.0; the settings test counts on that size in
// its expected output text.
EncodableValue display(int64_t id, const char* name, bool isMain) {
  return EncodableMap{{"id", EncodableValue::FromInteger(id)}, {"width", 1920}, {"height", 1080},
                      {"scaleFactor", 1.0}, {"isMain", isMain}, {"name", name}};
}

// Some entries depend on the id, not on the parameters: "system-audio" alone is flagged as system
// audio, and "usb-mic" alone gets the connection and format labels. A source with another id goes
// without them.
EncodableValue source(const char* id, const char* name, const char* transport, const char* connector, bool isDefault,
                      bool available = true) {
  EncodableMap map{{"id", id},
                   {"name", name},
                   {"isSystemAudio", std::string(id) == "system-audio"},
                   {"isDefault", isDefault},
                   {"isAvailable", available},
                   {"transport", transport},
                   {"connector", connector}};
  // The reason is present only for an unavailable source; an available one has no such key at all,
  // not an empty text.
  if (!available) map.Set("unavailableReason", "rien n'est branché");
  if (std::string(id) == "usb-mic") map.Set("connectionLabel", "USB 2.0");
  if (std::string(id) == "usb-mic") map.Set("formatLabel", "48 kHz · mono");
  return map;
}

// The metadata path is the video path with ".orvane.json" appended, which the editor test expects
// to find again. Frames are counted at 60 a second, so 95 s gives 5700.
EncodableMap take(const std::string& path, double seconds) {
  return EncodableMap{{"videoPath", path},         {"metadataPath", path + ".orvane.json"},
                      {"durationSeconds", seconds}, {"frameCount", static_cast<int64_t>(seconds * 60)},
                      {"droppedCount", 0},          {"width", 1920},
                      {"height", 1080},             {"hasAudio", true}};
}

// The frame count is truncated to a whole number: 95 s at 59.7 frames a second makes 5671.5, sent
// as 5671. The level goes out as given; the tests also pass -1.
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
  // The picture is drawn once, here, and then stays as it is, because the frame handed to the
  // texture points into its pixels.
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
    // Seven bars 24 px apart stand for lines of text. The remainder varies their widths without
    // chance, so pictures repeat exactly: 200, 237, 274, 311, 228, 265 and 302 px.
    for (int line = 0; line < 7; ++line) painter.drawRect(QRectF(92, 96 + line * 24, 200 + (line * 37) % 120, 8));
    painter.setBrush(QColor(124, 92, 255));
    painter.drawRoundedRect(QRectF(480, 120, 120, 140), 6, 6);
    painter.end();
    // constBits() gives the address of the pixels without making the image detach. It stays good
    // as long as _image is neither changed nor destroyed, hence the painter ended just before.
    _frame = {_image.constBits(), 640, 360};
  }

  // The callback ignores the size asked for and hands out the same 640 by 360 frame each time. It
  // captures this, so the object must stay where it was built: a copy's callback would still read
  // the first object's frame.
  orvane::engine::PixelBufferTexture texture{[this](size_t, size_t) { return &_frame; }};

 private:
  QImage _image;
  orvane::engine::PixelBuffer _frame;
};

// The recorder screen over a scripted plugin: capture permitted, two screens, the system sound,
// a USB microphone and an unplugged jack; takes of 95 s with their preview on a desktop picture.
class Screen : public ClientHost {
 protected:
  // The texture is registered first because its id is used twice below: it names the player's
  // channel, and it is what createPreview answers. With two different ids the screen would talk to
  // a channel that nothing answers.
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
    // The length stopRecording reports, 95 s, is also what the player's load answers. A test that
    // shortens the take has to change both.
    plugin.answer("stopRecording", take("/v/prise.mp4", 95.0));
    plugin.answer("markRetake", 20.0);
    plugin.answer("detectLeadingSilence", 0.0);
    plugin.answer("readMarkers", EncodableList{});
    plugin.answer("createPreview", EncodableValue::FromInteger(textureId));
    // The figures agree with one another: 6,000,000 + 160,000 bits a second over 75 s make
    // 462,000,000 bits, that is 57,750,000 bytes.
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
    player->answer("load", 95.0);
  }

  // The view goes first, then the event loop runs so that what it left pending ends while the
  // plugin, the player and the texture still exist. Only then is the texture unregistered, before
  // the members, and the desktop with them, are destroyed.
  ~Screen() override {
    view.reset();
    settle();
    textures.UnregisterTexture(textureId);
  }

  // Shows a new screen and returns once its first listing is over, so answers that the listing
  // should get must be set before the call. Since the new screen is built before the assignment
  // destroys the old one, tests that call this in a loop reset the view themselves.
  RecorderScreen& make(QSize size = QSize(1000, 820)) {
    view = std::make_unique<RecorderScreen>(std::make_unique<YesAsker>());
    view->resize(size);
    view->show();
    // An EXPECT, since the ASSERT macros return without a value and cannot stand in a function
    // that returns a reference.
    EXPECT_TRUE(spinUntil([&] { return !view->state().loading(); }));
    return *view;
  }

  RecorderScreenState& state() { return view->state(); }

  // Presses the record button and waits until the start was both asked for and answered, whether
  // by success or by failure. It would wait in vain for a held startRecording, so the tests that
  // hold the start press the button themselves. A failed ASSERT here leaves this helper only, not
  // the test that called it.
  void startTake(int countdown) {
    state().setCountdownSeconds(countdown);
    click(view->recordButton());
    ASSERT_TRUE(spinUntil([&] { return plugin.last("startRecording") != nullptr && !state().busy(); }));
  }

  // Reports a running take to the screen as the plugin would, by an event. No time really passes:
  // the seconds are simply those written in the event.
  void recordFor(double seconds, double level) {
    events.send(liveState(seconds, level));
    ASSERT_TRUE(spinUntil([&] { return view->body() == RecorderScreen::Body::live; }));
  }

  // A take stopped and loaded in the preview, which has then started playing.
  void reviewTake() {
    // With no countdown, the take has no lead-in. The same button starts and then stops it, and
    // the stop's answer brings the take that the preview loads.
    startTake(0);
    recordFor(95, 0.2);
    click(view->recordButton());
    ASSERT_TRUE(spinUntil([&] { return view->body() == RecorderScreen::Body::take; }));
    // The play call shows that the preview has loaded its take; only then is a frame announced on
    // the texture.
    ASSERT_TRUE(spinUntil([&] { return player->last("play") != nullptr; }));
    textures.MarkTextureFrameAvailable(textureId);
    settle();
  }

  // Asserts first that the button is enabled, since a disabled one would ignore the press and the
  // test would fail later, at some wait, with no hint of the cause. The event goes straight to the
  // widget, so one lying over the button is not noticed here; AtSize covers that by pressing
  // through the window.
  void click(QWidget* button) {
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  }

  // Fires the countdown timer's timeout by hand, so that a second of countdown takes no real
  // second. The timer is found by its object name among the state's children, which must keep that
  // name.
  void tickCountdown() {
    auto* timer = state().findChild<QTimer*>(QStringLiteral("recorderCountdown"));
    ASSERT_NE(timer, nullptr);
    QMetaObject::invokeMethod(timer, "timeout");
  }

  // Sends the key with Ctrl and Alt held. Shortcuts act in the active window, so the view is
  // activated first and the key is sent only once the window system has confirmed it.
  void press(Qt::Key key) {
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QTest::keyClick(view.get(), key, Qt::ControlModifier | Qt::AltModifier);
  }

  // Counts the calls of one method in the plugin's record, which spans more than one screen when a
  // test makes several; such a test compares with a count taken beforehand.
  size_t count(const std::string& method) const {
    const auto names = plugin.methods();
    return static_cast<size_t>(std::count(names.begin(), names.end(), method));
  }

  // Members are destroyed in reverse order, so the desktop, whose texture was registered by its
  // address, outlives the player and the view.
  DesktopFrame desktop;
  int64_t textureId = 0;
  std::unique_ptr<ScriptedChannel> player;
  std::unique_ptr<RecorderScreen> view;
};

TEST_F(Screen, ListsTheDevicesThenShowsTheSettings) {
  // Holding the permission call keeps the screen in its loading state long enough to look at it.
  // make() is not used here because it waits for loading to end, which happens only once the held
  // call is answered.
  plugin.hold("hasPermission");
  view = std::make_unique<RecorderScreen>(std::make_unique<YesAsker>());
  view->show();
  EXPECT_EQ(view->body(), RecorderScreen::Body::loading);
  EXPECT_FALSE(view->recordButton()->isVisible());

  // The call reaches the plugin from the event loop, so held stays null for a while after show().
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

TEST_F(Screen, BehindThePermissionGateNeitherErrorNorRecordButtonShows) {
  plugin.answer("hasPermission", false);
  // Two things go wrong at once: permission is refused and the sources cannot be listed. That
  // gives the state an error, without which the gate would have nothing to keep quiet about.
  plugin.fail("listAudioSources", "audio_unavailable", "Le serveur de son ne répond pas.");
  make();
  EXPECT_EQ(view->body(), RecorderScreen::Body::gate);
  // The error is in the state although the view shows none: the gate hides it and does not erase
  // it.
  ASSERT_TRUE(state().error().has_value());
  EXPECT_EQ(view->shownError(), std::nullopt);
  EXPECT_FALSE(view->recordButton()->isVisible());
  // The global shortcut does nothing here either.
  press(Qt::Key_S);
  settle();
  EXPECT_EQ(plugin.last("startRecording"), nullptr);

  // Both answers are replaced before the retry, which asks again; the second hasPermission call
  // counted below proves it. An empty list of sources is enough to reach the settings.
  plugin.answer("hasPermission", true);
  plugin.answer("listAudioSources", EncodableList{});
  click(view->gate()->retryButton());
  ASSERT_TRUE(spinUntil([&] { return view->body() == RecorderScreen::Body::settings; }));
  EXPECT_EQ(count("hasPermission"), 2u);
  EXPECT_TRUE(view->recordButton()->isVisible());
}

TEST_F(Screen, AFailedStartShowsItsErrorOverTheSettings) {
  plugin.fail("startRecording", "display_busy", "L'écran choisi est occupé.");
  make();
  // startTake also returns after a refused start, because it waits for the state to be free again
  // and not for a recording.
  startTake(0);
  EXPECT_EQ(view->body(), RecorderScreen::Body::settings);
  EXPECT_EQ(view->shownError(), QStringLiteral("L'écran choisi est occupé."));
  EXPECT_TRUE(view->errorBanner()->isVisible());
}

TEST_F(Screen, TheRecordButtonWaitsForAStartUnderWay) {
  plugin.hold("startRecording");
  make();
  state().setCountdownSeconds(0);
  click(view->recordButton());
  // The start has reached the plugin but has no answer yet: this is the moment when a second press
  // could ask for another take.
  ASSERT_TRUE(spinUntil([&] { return plugin.held != nullptr; }));
  EXPECT_FALSE(view->recordButton()->hasAction());
  EXPECT_FALSE(view->recordButton()->isEnabled());
  plugin.held->Success(EncodableValue("/v/prise.mp4"));
  // The action comes back with the answer to the start; the button turns into a stop button once
  // the plugin has reported the take as running.
  ASSERT_TRUE(spinUntil([&] { return view->recordButton()->hasAction(); }));
  recordFor(2, -1);
  EXPECT_TRUE(view->recordButton()->recording());
  EXPECT_EQ(view->recordButton()->toolTip(), RecordButton::kStopTip);
}

// Tells whether a widget was painted, and whether the record button had an action then.
class PaintWatcher : public QObject {
 public:
  explicit PaintWatcher(RecordButton* button) : _button(button) { button->installEventFilter(this); }
  // One entry for each paint event, in order, telling whether the button had an action when it was
  // about to be painted.
  std::vector<bool> paintedWithAction;

 protected:
  // An event filter runs before the widget gets the event, so hasAction() is read in the state
  // that this paint will draw. Returning false lets the button paint as usual.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == _button && event->type() == QEvent::Paint) paintedWithAction.push_back(_button->hasAction());
    return false;
  }

 private:
  RecordButton* _button;
};

TEST_F(Screen, APressWithTheSpeakersSoundShowsTheStartAtOnce) {
  plugin.hold("startRecording");
  make(QSize(520, 800));
  state().setCountdownSeconds(0);
  finish(state().selectAudioSource(QStringLiteral("system-audio")));
  finish(state().setAudioEnabled(true));
  settle();
  // Installed after settle(), so that paints left over from showing the window and switching the
  // sound on are not counted as effects of the press.
  PaintWatcher watcher(view->recordButton());
  // The plugin may hold the window's thread while the take starts: the dimmed button is painted
  // before the event loop runs again.
  QTest::mouseClick(view->recordButton(), Qt::LeftButton, {}, view->recordButton()->rect().center());
  // Nothing spins the event loop between the click and this check, so any paint recorded was made
  // during the press itself. The last one counts, as it is what stays on the screen; an earlier
  // one may still have shown the button with its action.
  ASSERT_FALSE(watcher.paintedWithAction.empty());
  EXPECT_FALSE(watcher.paintedWithAction.back());
  ASSERT_TRUE(spinUntil([&] { return plugin.held != nullptr; }));
  EXPECT_EQ(*plugin.last("startRecording")->arguments().GetIf<EncodableMap>()->Find("audioSourceId"),
            EncodableValue("system-audio"));
  plugin.held->Success(EncodableValue("/v/prise.mp4"));
  ASSERT_TRUE(spinUntil([&] { return view->recordButton()->hasAction(); }));
}

TEST_F(Screen, TheCountdownCoversEverythingUntilItEnds) {
  make();
  // Returns once the plugin has answered the start, with the countdown still at 3: the take runs
  // from the press, not from the end of the countdown.
  startTake(3);
  ASSERT_TRUE(view->countdown()->isVisible());
  EXPECT_EQ(view->countdown()->secondsLeft(), 3);
  EXPECT_EQ(view->countdown()->geometry(), view->rect());
  // Looks for the topmost child at the middle of the record button. Finding the countdown there
  // shows that it lies above the button, which matching sizes alone would not prove.
  const QPoint ring = view->recordButton()->geometry().center();
  EXPECT_EQ(view->childAt(ring), view->countdown());
  // The take records under the veil.
  recordFor(1, 0.1);
  // From 3, two ticks lead to 2 and 1 with the veil still up; the third one, after the loop, takes
  // it away.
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

TEST_F(Screen, ShortcutsStartMarkAndStopATake) {
  make();
  // With no countdown, the state is free again as soon as the start is answered, and nothing
  // covers the live view.
  state().setCountdownSeconds(0);
  press(Qt::Key_S);
  ASSERT_TRUE(spinUntil([&] { return plugin.last("startRecording") != nullptr && !state().busy(); }));
  recordFor(30, 0.5);
  press(Qt::Key_R);
  ASSERT_TRUE(spinUntil([&] { return state().retakeCount() == 1; }));
  EXPECT_EQ(view->liveReadout()->retakeButton()->label(), QStringLiteral("Reprise marquée ×1"));
  // The button marks a retake just as the shortcut did, and both add to the same count: one from
  // each makes two, and two markRetake calls at the plugin.
  click(view->liveReadout()->retakeButton());
  ASSERT_TRUE(spinUntil([&] { return state().retakeCount() == 2; }));
  // The same keys that started the take stop it, as pressing the record button again does.
  press(Qt::Key_S);
  ASSERT_TRUE(spinUntil([&] { return view->body() == RecorderScreen::Body::take; }));
  EXPECT_EQ(count("markRetake"), 2u);
}

// A 3 s countdown: the take's first seconds are its lead-in, which the review trims away unless
// the take ended before it did.
struct LeadInCase {
  // Ends up in the test's name, so it holds only letters, digits and underscores, as GoogleTest
  // asks.
  const char* name;
  double stoppedAt;  // the take's length, from the press
  // Whether the review is expected to begin at 3 s, with its hint, and not at 0.
  bool trimmed;
};
// Without a printer GoogleTest would dump the struct's bytes, among them the address of the name,
// which can differ from run to run.
void PrintTo(const LeadInCase& c, std::ostream* out) { *out << c.name; }

class LeadInReview : public Screen, public ::testing::WithParamInterface<LeadInCase> {};

TEST_P(LeadInReview, TellsOfTheLeadInOnlyWhenItWasTrimmed) {
  const LeadInCase& c = GetParam();
  // The length is set on both sides, in the stop's answer and in the player's, so that the take
  // and its preview agree. The silence found is 3 s in each case; what varies is whether the
  // countdown had ended.
  plugin.answer("stopRecording", take("/v/prise.mp4", c.stoppedAt));
  plugin.answer("detectLeadingSilence", 3.0);
  player->answer("load", c.stoppedAt);
  make();
  startTake(3);
  recordFor(1, 0.1);
  tickCountdown();
  // One tick leaves the countdown at 2. Only the take of 95 s gets the two more that end it; those
  // of 1.2 s and 3.0 s are stopped with the countdown still up, so they keep their beginning.
  if (c.stoppedAt > 3) {
    tickCountdown();
    tickCountdown();
    recordFor(c.stoppedAt, 0.1);
  }
  // In the two shorter cases the veil still covers the record button, and the shortcut has to work
  // all the same.
  press(Qt::Key_S);
  ASSERT_TRUE(spinUntil([&] { return view->body() == RecorderScreen::Body::take; }));
  ASSERT_TRUE(spinUntil([&] { return player->last("play") != nullptr; }));
  settle();
  PreviewCard* card = view->previewCard();
  ASSERT_NE(card, nullptr);
  ASSERT_TRUE(spinUntil([&] { return !card->waiting(); }));
  EXPECT_EQ(state().preview().trimIn(), c.trimmed ? s(3) : s(0));
  EXPECT_EQ(card->leadInHint(),
            c.trimmed ? QStringLiteral("Blanc du début ignoré (00:03.0). Glissez la poignée gauche pour le remettre.")
                      : QString());
}

// The case at exactly 3.0 s sits on the boundary: a take as long as the countdown counts as ended
// before it, and nothing is trimmed.
INSTANTIATE_TEST_SUITE_P(Countdown, LeadInReview,
                         ::testing::Values(LeadInCase{"stopped_after_one_second", 1.2, false},
                                           LeadInCase{"stopped_as_it_ended", 3.0, false},
                                           LeadInCase{"stopped_after_it", 95.0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Screen, TheReviewExportsWithEverythingElseDisabled) {
  make();
  // Held before the review, so that the export, once asked for, stays under way until the test
  // answers it and the disabled controls can be examined.
  plugin.hold("exportTake");
  reviewTake();
  PreviewCard* card = view->previewCard();
  ASSERT_NE(card, nullptr);
  ASSERT_TRUE(spinUntil([&] { return !card->waiting(); }));
  EXPECT_EQ(view->resultCard()->titleText(), QStringLiteral("Prise originale · 95.0 s · 1920×1080 · audio"));
  EXPECT_EQ(view->exportSummary()->shapeText(), QStringLiteral("Paysage · Natif · Compact"));
  EXPECT_FALSE(view->exportedCard()->isVisible());

  click(view->exportSummary()->exportButton());
  ASSERT_TRUE(spinUntil([&] { return plugin.held != nullptr; }));
  // Progress comes as an event while the export call is still open; the fraction 0.42 reads as 42
  // %.
  events.send(EncodableMap{{"event", "exportProgress"}, {"fraction", 0.42}});
  ASSERT_TRUE(spinUntil([&] { return view->exportSummary()->progressText() == QStringLiteral("Export 42 %"); }));
  EXPECT_FALSE(view->recordButton()->hasAction());
  EXPECT_FALSE(view->backButton()->isEnabled());
  EXPECT_FALSE(view->exportSummary()->settingsButton()->isEnabled());
  EXPECT_FALSE(card->trimBar()->cutButton()->isEnabled());
  EXPECT_FALSE(card->trimBar()->playButton()->isEnabled());
  EXPECT_TRUE(view->exportSummary()->cancelButton()->isEnabled());
  // The shortcut is refused like the button.
  press(Qt::Key_S);
  settle();
  // The one start counted is the one made by reviewTake, so the shortcut added none.
  EXPECT_EQ(count("startRecording"), 1u);

  // The exported card tells the length found in this answer, 95.0 s, and not the 75 s of the
  // estimate.
  plugin.held->Success(EncodableMap{{"videoPath", "/v/prise-export.mp4"},
                                    {"durationSeconds", 95.0},
                                    {"width", 1920},
                                    {"height", 1080}});
  ASSERT_TRUE(spinUntil([&] { return view->exportedCard()->isVisible(); }));
  EXPECT_EQ(view->exportedCard()->detailText(), QStringLiteral("1920×1080 · 95.0 s"));
  EXPECT_TRUE(view->recordButton()->hasAction());
  EXPECT_TRUE(card->trimBar()->cutButton()->isEnabled());

  // Done goes back to the settings and lets go of the review: neither the card nor the preview's
  // texture may remain.
  click(view->exportedCard()->doneButton());
  ASSERT_TRUE(spinUntil([&] { return view->body() == RecorderScreen::Body::settings; }));
  orvane_ui_test::viderSuppressions();
  EXPECT_EQ(view->previewCard(), nullptr);
  EXPECT_FALSE(state().preview().textureId().has_value());
}

TEST_F(Screen, CancellingAnExportLeavesNoError) {
  make();
  plugin.hold("exportTake");
  reviewTake();
  click(view->exportSummary()->exportButton());
  ASSERT_TRUE(spinUntil([&] { return plugin.held != nullptr; }));
  click(view->exportSummary()->cancelButton());
  // Cancelling is a call of its own; the export is over only when its own open call answers. That
  // answer is an error whose code says it was cancelled, and the screen must not present it as a
  // failure.
  ASSERT_TRUE(spinUntil([&] { return plugin.last("cancelExport") != nullptr; }));
  plugin.held->Error("export_cancelled", "Export annulé.");
  ASSERT_TRUE(spinUntil([&] { return !state().exporting(); }));
  EXPECT_EQ(view->shownError(), std::nullopt);
  EXPECT_TRUE(view->exportSummary()->exportButton()->isVisible());
  EXPECT_TRUE(view->backButton()->isEnabled());
}

TEST_F(Screen, NothingLeftToExportDisablesTheExportWithTheReason) {
  make();
  reviewTake();
  // One cut over the whole 95 s leaves a length of zero. The export must then refuse and tell why,
  // until the button that keeps everything removes the cut.
  finish(state().preview().addCut(s(0), s(95)));
  settle();
  EXPECT_FALSE(view->exportSummary()->exportButton()->isEnabled());
  EXPECT_EQ(view->exportSummary()->refusal(),
            QStringLiteral("Tous les passages ont été retirés : il ne reste rien à exporter."));
  click(view->previewCard()->trimBar()->keepAllButton());
  ASSERT_TRUE(spinUntil([&] { return view->exportSummary()->exportButton()->isEnabled(); }));
  EXPECT_EQ(view->exportSummary()->refusal(), QString());
}

TEST_F(Screen, AnInterruptedTakeComesWithANoticeThatCanBeHidden) {
  make();
  startTake(0);
  recordFor(12, -1);
  // An interrupted take is delivered inside the event itself, under "result", so the review opens
  // although no stop was asked for. It carries the code and the message of the interruption too,
  // which the result card needs for its warning.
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

// The editor is the one the start-up gives: its home from the settings, the take with its metadata
// from the review. Before the start-up gave one, a click opens nothing.
TEST_F(Screen, TheEditorButtonsOpenTheEditorGivenAtStartUp) {
  make();
  // Pressed before any editor is registered, then settled: the single opening expected below shows
  // that this first press was not kept for later.
  click(view->importAndEditButton());
  settle();
  orvane_ui_test::DestinationsNotees destinations;
  click(view->importAndEditButton());
  ASSERT_TRUE(spinUntil([&] { return destinations.ouvertures.size() == 1; }));
  EXPECT_EQ(destinations.ouvertures[0].ecran, QStringLiteral("montage"));
  EXPECT_EQ(destinations.ouvertures[0].depuis, view.get());
  EXPECT_TRUE(destinations.ouvertures[0].videos.isEmpty());

  reviewTake();
  click(view->editTakeButton());
  ASSERT_TRUE(spinUntil([&] { return destinations.ouvertures.size() == 2; }));
  EXPECT_EQ(destinations.ouvertures[1].videos, QStringList{QStringLiteral("/v/prise.mp4")});
  // The metadata are looked up by video path, here the sidecar path that the stopped take
  // reported.
  EXPECT_EQ(destinations.ouvertures[1].metadonnees,
            (QHash<QString, QString>{{QStringLiteral("/v/prise.mp4"), QStringLiteral("/v/prise.mp4.orvane.json")}}));
}

// --- The window as the pointer meets it, from the smallest size up.

// Catches the press that the window hands to a widget, before it acts.
class PressCatcher : public QObject {
 public:
  // Filters the whole application, since the widget that will get the press is not known
  // beforehand. The filter lasts as long as the object, so it is best kept to a small scope:
  // meanwhile no widget receives a mouse press.
  PressCatcher() { qApp->installEventFilter(this); }
  ~PressCatcher() override { qApp->removeEventFilter(this); }
  QPointer<QWidget> reached;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The window passes the press on to the widget under the pointer.
    if (!watched->isWidgetType()) return false;
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        // Only the first widget is kept, and the press goes no further. No button acts, so a state
        // can be probed at many points without leaving it.
        if (!reached) reached = static_cast<QWidget*>(watched);
        return true;
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
        return true;
      default:
        return false;
    }
  }
};

// Names a widget in failure messages by its class and its text, or by its tooltip when it has no
// text, as with a button that bears an icon.
QString describe(const QWidget* widget) {
  if (widget == nullptr) return QStringLiteral("nothing");
  QString text;
  if (auto* button = qobject_cast<const QAbstractButton*>(widget)) text = button->text();
  if (text.isEmpty()) text = widget->toolTip();
  return QStringLiteral("%1 \"%2\"").arg(QLatin1String(widget->metaObject()->className()), text);
}

// Every cut text: one line cut with an ellipsis, wrapped lines given less height than they need,
// or a line or button narrower than its text.
QStringList cutTexts(const QWidget& root) {
  QStringList cut;
  for (const ThemedText* text : root.findChildren<ThemedText*>()) {
    if (!text->isVisibleTo(&root) || text->text().isEmpty()) continue;
    // Wrapped text is whole when it has the height its present width calls for. A single line must
    // both display its full text and be as wide as its hint, since text may overflow its width
    // without an ellipsis.
    const bool whole = text->hasHeightForWidth() ? text->height() >= text->heightForWidth(text->width())
                                                 : text->displayedText() == text->text() &&
                                                       text->width() >= text->sizeHint().width();
    if (!whole) cut << text->text();
  }
  // Buttons are measured by their width alone and reported with figures: one of 90 px that wants
  // 120 ends in "(90 of 120 px)".
  for (const RecorderButton* button : root.findChildren<RecorderButton*>()) {
    if (button->isVisibleTo(&root) && !button->label().isEmpty() && button->width() < button->sizeHint().width()) {
      cut << QStringLiteral("%1 (%2 of %3 px)")
                 .arg(describe(button))
                 .arg(button->width())
                 .arg(button->sizeHint().width());
    }
  }
  return cut;
}

// Runs the checks at two window sizes. The helpers probe the screen in whatever state the test has
// brought it to, and leave it in that state, scrolled back to the top.
class AtSize : public Screen, public ::testing::WithParamInterface<QSize> {
 protected:
  // A press through the window at a point of the screen, and the widget it reached.
  QWidget* reachedAt(QPoint point) {
    // Lives for this one press. Sent to the QWindow and not to a widget, the press goes to
    // whatever lies on top at that point, as a real pointer's would; the result is null when no
    // widget gets it.
    PressCatcher catcher;
    QWindow* window = view->windowHandle();
    QTest::mousePress(window, Qt::LeftButton, {}, point);
    QTest::mouseRelease(window, Qt::LeftButton, {}, point);
    return catcher.reached;
  }

  // Scrolled from the top to the end, every enabled button whose centre shows takes a press
  // there, except where the record button's ring lies over it; each one does somewhere.
  void everyButtonTakesItsClick(const char* state) {
    SCOPED_TRACE(state);
    settle();
    QScrollBar* bar = view->scrollArea()->verticalScrollBar();
    QWidget* viewport = view->scrollArea()->viewport();
    const QPoint ring = view->recordButton()->geometry().center();
    std::vector<int> offsets;
    // The loop stops short of the end, which is added after it, so the last position is tried
    // whatever the range: a maximum of 100 gives 0, 37, 74 and 100. When nothing scrolls, the only
    // offset is the maximum.
    for (int offset = bar->minimum(); offset < bar->maximum(); offset += 37) offsets.push_back(offset);
    offsets.push_back(bar->maximum());
    QList<QAbstractButton*> buttons;
    // The list is made once for all offsets. Its pointers hold because the presses are caught, so
    // that no button changes the screen meanwhile.
    for (QAbstractButton* button : view->findChildren<QAbstractButton*>()) {
      if (button->isVisibleTo(view.get()) && button->isEnabled()) buttons << button;
    }
    ASSERT_FALSE(buttons.isEmpty());
    for (QAbstractButton* button : buttons) {
      bool reached = false;
      for (int offset : offsets) {
        bar->setValue(offset);
        settle();
        // Worked out again at each offset, since scrolling moves the buttons inside the area while
        // those outside it stay in place.
        const QPoint centre = button->mapTo(view.get(), button->rect().center());
        if (!view->rect().contains(centre)) continue;
        // A row the view's edge would cut is held back whole: its centre does not show.
        const QRegion shown = viewport->mask().isEmpty() ? QRegion(viewport->rect()) : viewport->mask();
        // Only buttons inside the scroll area can be held back by its mask. An empty mask means
        // that none is set, and the whole viewport then shows.
        if (viewport->isAncestorOf(button) && !shown.contains(viewport->mapFrom(view.get(), centre))) continue;
        // The ring is a circle, so the distance to its centre decides, with 1 px of margin for
        // rounding. The record button itself is exempt, or it would be skipped everywhere.
        const bool underRing = button != view->recordButton() && view->recordButton()->isVisible() &&
                               QLineF(centre, ring).length() <= RecordButton::kDiameter / 2.0 + 1;
        if (underRing) continue;
        QWidget* got = reachedAt(centre);
        // A child of the button, such as its label, may get the press first; that counts as
        // reaching the button.
        const bool hit = got == button || button->isAncestorOf(got);
        EXPECT_TRUE(hit) << describe(button).toStdString() << " at " << centre.x() << "," << centre.y()
                         << " (scrolled " << offset << ") reached " << describe(got).toStdString();
        reached = reached || hit;
        // One miss is enough to fail this button, and going on would repeat the message at each
        // further offset.
        if (!hit) break;
      }
      // Also catches a button that was passed over at each offset, hidden or under the ring, which
      // the check inside the loop would miss.
      EXPECT_TRUE(reached) << describe(button).toStdString() << " never takes a click";
    }
    bar->setValue(bar->minimum());
  }

  void noTextIsCut(const char* state) {
    // Only the narrow window is held to this; at 520 px the helper returns without checking.
    if (GetParam().width() > 460) return;
    settle();
    EXPECT_EQ(cutTexts(*view), QStringList()) << state;
  }

  // The part of a widget that shows: its rectangle in the screen, clipped by every parent.
  QRect shownPart(const QWidget* widget) const {
    // All rectangles are brought into the view's coordinates before they are intersected. A widget
    // scrolled out of sight ends up empty.
    QRect shown(widget->mapTo(view.get(), QPoint(0, 0)), widget->size());
    for (const QWidget* parent = widget->parentWidget(); parent != nullptr && parent != view.get();
         parent = parent->parentWidget()) {
      shown &= QRect(parent->mapTo(view.get(), QPoint(0, 0)), parent->size());
    }
    return shown;
  }

  // Scrolled to the top, the middle and the end, no text or control shows under the record
  // button's ring.
  void nothingUnderTheRecordButton(const char* state) {
    const RecordButton* button = view->recordButton();
    if (!button->isVisible()) return;
    const QRect ring = button->geometry();
    const double radius = RecordButton::kDiameter / 2.0 + 1;
    QScrollBar* bar = view->scrollArea()->verticalScrollBar();
    // Three positions are enough here, because the ring stays put while the content passes under
    // it; when nothing scrolls, the three are the same.
    const struct {
      const char* name;
      int offset;
    } positions[] = {{"top", bar->minimum()}, {"middle", (bar->minimum() + bar->maximum()) / 2}, {"end", bar->maximum()}};
    for (const auto& position : positions) {
      bar->setValue(position.offset);
      settle();
      for (const QWidget* widget : view->findChildren<QWidget*>()) {
        // The button and its halo lie in the ring by design and would fail the check.
        if (widget == button || widget == button->halo() || !widget->isVisibleTo(view.get())) continue;
        const auto* text = qobject_cast<const ThemedText*>(widget);
        // Only what can be read or used matters: text that is not empty, buttons, sliders and
        // combo boxes. Plain containers may pass under the ring.
        const bool shows = (text != nullptr && !text->text().isEmpty()) || qobject_cast<const QAbstractButton*>(widget) ||
                           qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QComboBox*>(widget);
        if (!shows) continue;
        const QRect part = shownPart(widget);
        if (part.isEmpty()) continue;
        const QPointF centre = QRectF(ring).center();
        // Clamping the centre into the rectangle gives the rectangle's nearest point, or the
        // centre itself when it lies inside, at distance 0. For a centre at (100, 100) and a part
        // from x 120 to 160 and y 90 to 110, that is (120, 100), 20 px away. The added 1 is there
        // because QRect::right() and bottom() name the last pixel, not the edge.
        const QPointF nearest(std::clamp(centre.x(), double(part.left()), double(part.right() + 1)),
                              std::clamp(centre.y(), double(part.top()), double(part.bottom() + 1)));
        EXPECT_GT(QLineF(centre, nearest).length(), radius)
            << state << ", scrolled to the " << position.name << ": " << describe(widget).toStdString() << " "
            << (text != nullptr ? text->text().toStdString() : std::string()) << " shows at " << part.x() << ","
            << part.y() << " " << part.width() << "x" << part.height();
      }
    }
    bar->setValue(bar->minimum());
  }

  void checkState(const char* state) {
    everyButtonTakesItsClick(state);
    noTextIsCut(state);
    nothingUnderTheRecordButton(state);
  }
};

TEST_P(AtSize, EveryControlOfEachStateTakesItsClickAndEveryTextReadsWhole) {
  // Held from the start, so that the exporting state lasts while all its buttons are probed.
  plugin.hold("exportTake");
  make(GetParam());
  finish(state().setAudioEnabled(true));
  checkState("settings");
  startTake(0);
  recordFor(95, 0.2);
  checkState("recording");
  click(view->recordButton());
  ASSERT_TRUE(spinUntil([&] { return view->body() == RecorderScreen::Body::take; }));
  ASSERT_TRUE(spinUntil([&] { return view->previewCard() != nullptr && !view->previewCard()->waiting(); }));
  // Cutting 10 s to 20 s out of 95 s leaves 85 s, the length the export answers with below. The
  // press on the cut button then opens another cut, so the bar is checked with more to show.
  finish(state().preview().addCut(s(10), s(20)));
  click(view->previewCard()->trimBar()->cutButton());
  checkState("review");
  click(view->exportSummary()->exportButton());
  ASSERT_TRUE(spinUntil([&] { return plugin.held != nullptr; }));
  checkState("exporting");
  plugin.held->Success(EncodableMap{{"videoPath", "/v/prise-export.mp4"},
                                    {"durationSeconds", 85.0},
                                    {"width", 1920},
                                    {"height", 1080}});
  ASSERT_TRUE(spinUntil([&] { return view->exportedCard()->isVisible(); }));
  checkState("exported");
}

TEST_P(AtSize, TwoQuickPressesOnTheRecordButtonStartOneTake) {
  // The second press may fall while the start is pending or just after its answer, when the button
  // has already become a stop button. In neither case may it ask for a second take or stop the
  // first.
  for (bool held : {true, false}) {
    SCOPED_TRACE(held ? "while the start runs" : "after the start answered");
    if (held) {
      plugin.hold("startRecording");
    } else {
      plugin.answer("startRecording", "/v/prise.mp4");
    }
    // Both rounds share the plugin and its record of calls, so each one compares with the counts
    // it began with.
    const size_t startsBefore = count("startRecording");
    const size_t stopsBefore = count("stopRecording");
    make(GetParam());
    state().setCountdownSeconds(0);
    const QPoint ring = view->recordButton()->geometry().center();
    QTest::mouseClick(view->windowHandle(), Qt::LeftButton, {}, ring);
    if (held) {
      ASSERT_TRUE(spinUntil([&] { return plugin.held != nullptr; }));
    } else {
      ASSERT_TRUE(spinUntil([&] { return !state().busy(); }));
    }
    // QTest moves its clock on by the double-click interval after each release, so that separate
    // clicks are not paired. Taking the interval back lets Qt see two presses close together.
    QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;  // the second press 90 ms after the first
    QTest::mouseClick(view->windowHandle(), Qt::LeftButton, {}, ring, 90);
    // Answered only after the second press, which therefore fell while the start was still open.
    if (held) plugin.held->Success(EncodableValue("/v/prise.mp4"));
    ASSERT_TRUE(spinUntil([&] { return !state().busy(); }));
    settle();
    EXPECT_EQ(count("startRecording"), startsBefore + 1);
    EXPECT_EQ(count("stopRecording"), stopsBefore);
    EXPECT_EQ(state().error(), std::nullopt);
    EXPECT_TRUE(state().recording());
    EXPECT_EQ(view->body(), RecorderScreen::Body::live);
    // Removed before the next round, so that two screens are never alive together on the same
    // plugin.
    view.reset();
    settle();
  }
}

// Named from the numbers themselves: a printer of QSize is seen only in this file, and another file's copy of
// the printing template may be the one the linker keeps.
INSTANTIATE_TEST_SUITE_P(Windows, AtSize, ::testing::Values(QSize(460, 620), QSize(520, 800)),
                         [](const auto& info) {
                           return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

// --- Pictures for a reviewer, in both palettes.

const QString kPictures = QStringLiteral(ORVANE_SCREENSHOTS_DIR);

// Uses ASSERT, so a failed save ends this helper and marks the test as failed, but the test goes
// on to its next picture.
void write(QWidget& widget, const QString& name) {
  ASSERT_TRUE(QDir().mkpath(kPictures));
  const QString path = QDir(kPictures).filePath(name);
  ASSERT_TRUE(widget.grab().toImage().save(path)) << path.toStdString();
}

// The parameter is true for the light palette and false for the dark one.
class Pictures : public Screen, public ::testing::WithParamInterface<bool> {
 protected:
  // Set before the test body makes the view, which is thus built in the right palette. The
  // destructor puts the dark one back, so that the tests that follow do not inherit the light one.
  Pictures() { orvane_ui_test::poserTheme(GetParam()); }
  ~Pictures() override { orvane_ui_test::poserTheme(false); }

  // Switches, the record button and the countdown digits move into place before a picture.
  static void letAnimationsEnd() { QTest::qWait(320); }

  // With the light palette, "revue" gives recorder_revue_clair.png; the palette in the name keeps
  // the two runs from overwriting each other.
  QString name(const char* state) const {
    return QStringLiteral("recorder_%1_%2.png").arg(QLatin1String(state), GetParam() ? "clair" : "sombre");
  }
};

TEST_P(Pictures, OfTheRecorderScreenStateByState) {
  // A take file of its real size, so that the result card can tell it.
  QTemporaryDir folder;
  const std::string takePath = folder.filePath(QStringLiteral("prise.mp4")).toStdString();
  QFile file(QString::fromStdString(takePath));
  // Growing the file by resize gives it 60,000,000 bytes without writing a picture; its size is
  // what matters here, not its content.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(60'000'000));
  file.close();
  QFile sidecar(QString::fromStdString(takePath + ".orvane.json"));
  ASSERT_TRUE(sidecar.open(QIODevice::WriteOnly));
  sidecar.close();
  // Only the stop's answer carries the real path, and that is the take the review works from.
  plugin.answer("stopRecording", take(takePath, 95.0));

  make(QSize(1040, 860));
  // Idle, with sound on and the microphone chosen.
  finish(state().setAudioEnabled(true));
  letAnimationsEnd();
  write(*view, name("reglages"));

  startTake(3);
  letAnimationsEnd();
  write(*view, name("decompte"));

  // Three ticks end the countdown of 3, so the veil is gone from the picture of the recording.
  tickCountdown();
  tickCountdown();
  tickCountdown();
  recordFor(83.4, 0.3);
  plugin.answer("markRetake", 20.0);
  click(view->liveReadout()->retakeButton());
  ASSERT_TRUE(spinUntil([&] { return state().retakeCount() == 1; }));
  letAnimationsEnd();
  write(*view, name("enregistrement"));

  // Set before the stop, as the review asks for both. The lead-in up to 3 s and the retake marked
  // at 20 s together give the cut from 00:03.0 to 00:20.0 that is expected on the chip.
  plugin.answer("detectLeadingSilence", 3.0);
  plugin.answer("readMarkers", EncodableList{EncodableMap{{"t", 20.0}, {"kind", "retake"}}});
  click(view->recordButton());
  ASSERT_TRUE(spinUntil([&] { return view->body() == RecorderScreen::Body::take; }));
  ASSERT_TRUE(spinUntil([&] { return player->last("play") != nullptr && !state().preview().cuts().isEmpty(); }));
  textures.MarkTextureFrameAvailable(textureId);
  bool ticked = false;
  // The player reports itself paused at 41.3 s, which fixes the position shown, the same in each
  // run. The callback writes to a local variable, so the test waits for the reply before going on.
  player->invoke("tick", EncodableMap{{"position", 41.3}, {"isPlaying", false}},
                 [&](orvane::engine::MethodResponse) { ticked = true; });
  ASSERT_TRUE(spinUntil([&] { return ticked; }));
  // A second cut is under way.
  click(view->previewCard()->trimBar()->cutButton());
  // The estimate comes with a delay, hence the longer limit of 5 s. Its line is searched for
  // afresh at each try because it may not exist at first.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        auto* line = view->exportSummary()->estimate()->findChild<QWidget*>(QStringLiteral("line"));
        return line != nullptr && line->isVisible();
      },
      5000));
  letAnimationsEnd();
  // The cut just opened has no end yet and so no chip: the only one is that of the retake.
  ASSERT_EQ(view->previewCard()->trimBar()->chips().size(), 1);
  EXPECT_EQ(view->previewCard()->trimBar()->chips()[0]->label(), QStringLiteral("00:03.0–00:20.0"));
  write(*view, name("revue"));
}

// The window with a pop-up drawn where it opened.
QImage withPopup(QWidget& window, QWidget& popup) {
  // Grabbing a window leaves out pop-ups, which are windows of their own. The pop-up is grabbed
  // apart and drawn at its screen position brought back to the window's coordinates; what sticks
  // out of the window is lost.
  QImage picture = window.grab().toImage();
  QPainter painter(&picture);
  painter.drawImage(window.mapFromGlobal(popup.mapToGlobal(QPoint(0, 0))), popup.grab().toImage());
  return picture;
}

TEST_P(Pictures, OfTheQuestionsAndTheHelpMenuInThePalette) {
  make(QSize(520, 800));
  const PaletteOrvane& colours = PaletteOrvane::courante();
  const struct {
    const char* name;
    RecorderQuestion question;
  } questions[] = {{"question_quitter", RecorderQuestion::quit(true)},
                   {"question_abandon", RecorderQuestion::abandonEdits()}};
  // The last size is also the one in which the help menu is opened further down.
  for (const QSize size : {QSize(460, 620), QSize(1400, 900), QSize(520, 800)}) {
    view->resize(size);
    settle();
    for (const auto& q : questions) {
      SCOPED_TRACE(q.name);
      RecorderDialogAsker asker;
      // The coroutine runs until it waits for the answer, by which time the dialog exists as a
      // child of the view. The task is kept so that its end can be awaited once the dialog is
      // rejected.
      auto answer = asker.ask(view.get(), q.question);
      auto* dialog = view->findChild<QDialog*>(RecorderDialogAsker::kDialogName);
      ASSERT_NE(dialog, nullptr);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
      const QImage picture = dialog->grab().toImage();
      EXPECT_EQ(picture.pixelColor(4, 4), colours.dialogue);
      // The accepting button filled with the accent, the refusing one raised; both with round corners.
      for (const auto& [buttonName, fill] : {std::pair{RecorderDialogAsker::kAcceptName, colours.accent},
                                            std::pair{RecorderDialogAsker::kRefuseName, colours.separateur}}) {
        auto* button = dialog->findChild<QPushButton*>(buttonName);
        ASSERT_NE(button, nullptr);
        const QRect place(button->mapTo(dialog, QPoint(0, 0)), button->size());
        // Taken 6 px from the left edge at mid-height: past the border, before the text. The
        // corner pixel below must have the dialog's colour instead, which shows that the corner is
        // rounded. Comparing rgb() leaves transparency out.
        EXPECT_EQ(picture.pixelColor(place.left() + 6, place.center().y()).rgb(), fill.rgb()) << buttonName.toStdString();
        EXPECT_EQ(picture.pixelColor(place.topLeft()).rgb(), colours.dialogue.rgb()) << buttonName.toStdString();
      }
      EXPECT_EQ(orvane_ui_test::lignesMalCoupees(*dialog), QStringList());
      ASSERT_TRUE(QDir().mkpath(kPictures));
      ASSERT_TRUE(picture.save(QDir(kPictures).filePath(name(q.name))));
      ASSERT_TRUE(withPopup(*view, *dialog).save(QDir(kPictures).filePath(
          name(QStringLiteral("%1_%2").arg(QLatin1String(q.name)).arg(size.width()).toUtf8().constData()))));
      QPointer<QDialog> answered = dialog;
      dialog->reject();
      ASSERT_TRUE(spinUntil([&] { return answer.isReady(); }));
      // The answered dialog is deleted later, from the event loop: until then the next question's
      // search by name would find it instead of the new one.
      ASSERT_TRUE(spinUntil([&] { return answered.isNull(); }));
    }
  }

  auto* help = view->findChild<MenuAide*>();
  ASSERT_NE(help, nullptr);
  QMenu* menu = help->menu();
  // The menu runs its own loop while open: it is looked at from inside it.
  bool seen = false;
  // Set up before the click, which does not return while the menu is open. Closing the menu in
  // here is what lets the test continue.
  QTimer::singleShot(300, menu, [&] {
    seen = menu->isVisible();
    EXPECT_TRUE(QRect(view->mapToGlobal(QPoint(0, 0)), view->size()).contains(menu->geometry()))
        << menu->geometry().x() << "," << menu->geometry().y() << " " << menu->width() << "x" << menu->height();
    EXPECT_TRUE(withPopup(*view, *menu).save(QDir(kPictures).filePath(name("menu_aide"))));
    menu->close();
  });
  QTest::mouseClick(help, Qt::LeftButton);
  // The timer's function holds references to local variables, so the test must not end before it
  // has run.
  ASSERT_TRUE(spinUntil([&] { return seen; }));

  // The scroll bar of a body taller than the window, with the root's palette and style sheet.
  view->setPalette(orvaneTheme());
  view->setStyleSheet(feuilleBarresDefilement());
  // The smallest size, where the settings with sound on are taller than the window and the bar has
  // to appear.
  view->resize(460, 620);
  finish(state().setAudioEnabled(true));
  settle();
  ASSERT_TRUE(view->scrollArea()->verticalScrollBar()->isVisible());
  ASSERT_TRUE(view->grab().toImage().save(QDir(kPictures).filePath(name("reglages_460"))));
}

// The error strip, its scroll area and what the area needs to show it whole.
struct ErrorStrip {
  QScrollArea* area;
  // The height the banner needs at the width the area gives it, or 0 when no area was found.
  int wanted;
};
ErrorStrip errorStrip(RecorderScreen& view) {
  // A scroll area puts its widget inside its viewport, so the banner's parent is the viewport and
  // the next one up is the area. Should the layout change, the cast gives null and the test says
  // so.
  auto* area = qobject_cast<QScrollArea*>(view.errorBanner()->parentWidget()->parentWidget());
  return {area, area ? view.errorBanner()->heightForWidth(area->viewport()->width()) : 0};
}

TEST_P(Pictures, AnErrorIsWholeTheFirstTimeItShows) {
  const QString message = QStringLiteral("Impossible d'afficher le dossier : aucun gestionnaire de fichiers n'a répondu.");
  for (const QSize size : {QSize(460, 620), QSize(520, 800), QSize(1400, 900)}) {
    SCOPED_TRACE(size.width());
    // The error is raised after the window has been laid out without one, since the strip's first
    // appearance is what is tested.
    plugin.fail("revealInFinder", "reveal_failed", message.toStdString());
    make(size);
    settle();
    finish(state().reveal(QStringLiteral("/v/prise.mp4")));
    settle();
    ASSERT_EQ(view->shownError(), message);
    const ErrorStrip strip = errorStrip(*view);
    ASSERT_NE(strip.area, nullptr);
    // A maximum of 0 means that the strip has nothing to scroll, so the whole message shows.
    EXPECT_EQ(strip.area->verticalScrollBar()->maximum(), 0) << strip.area->height() << " for " << strip.wanted;
    EXPECT_GE(strip.area->height(), strip.wanted);
    write(*view, name(QStringLiteral("erreur_%1").arg(size.width()).toUtf8().constData()));
    // The same height after a resize: the first one was already right.
    const int first = strip.area->height();
    // One pixel wider and back again forces two new layouts at the same final size. A height that
    // was wrong at first and corrected by a resize would differ here.
    view->resize(size + QSize(1, 0));
    settle();
    view->resize(size);
    settle();
    EXPECT_EQ(strip.area->height(), first);
    view.reset();
    settle();
  }
}

TEST_P(Pictures, AtTheScrollAreasEdgeRowsShowWholeOrNotAtAll) {
  make(QSize(460, 620));
  finish(state().setAudioEnabled(true));
  settle();
  QScrollArea* area = view->scrollArea();
  ASSERT_GT(area->verticalScrollBar()->maximum(), 0);
  // The start, the middle and the end, so that rows meet the edges of the viewport at different
  // heights.
  for (const int position : {0, area->verticalScrollBar()->maximum() / 2, area->verticalScrollBar()->maximum()}) {
    area->verticalScrollBar()->setValue(position);
    settle();
    const QRegion shown = area->viewport()->mask().isEmpty() ? QRegion(area->viewport()->rect()) : area->viewport()->mask();
    // The casts give both buttons one common type, which the braced list needs.
    for (QWidget* row : {static_cast<QWidget*>(view->importAndEditButton()), static_cast<QWidget*>(view->openVideoButton())}) {
      const QRect place(row->mapTo(area->viewport(), QPoint(0, 0)), row->size());
      const QRegion seen = shown.intersected(place);
      // Compares what shows of the row with the row itself. In a viewport 400 px high, a row of 40
      // px at y 380 would show its upper 20 px and fail unless the mask hides it altogether.
      EXPECT_TRUE(seen.isEmpty() || seen == QRegion(place)) << position << ": " << place.y() << "+" << place.height();
    }
  }
  area->verticalScrollBar()->setValue(0);
  settle();
  write(*view, name("reglages_bord_460"));
  // Where everything shows, nothing is held back.
  view->resize(1400, 900);
  // The same view grows until nothing scrolls. The mask must then be gone, or rows would stay
  // hidden although they have room.
  settle();
  EXPECT_EQ(area->verticalScrollBar()->maximum(), 0);
  EXPECT_TRUE(area->viewport()->mask().isEmpty());
  write(*view, name("reglages_bord_1400"));
}

INSTANTIATE_TEST_SUITE_P(Palettes, Pictures, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Light" : "Dark"); });

}  // namespace
