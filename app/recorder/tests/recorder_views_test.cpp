/*
 * Checks the recorder's widgets from the outside: a test builds one widget, pushes a whole set of
 * values into it, then reads back its texts, colours and enabled states. Clicks travel the other
 * way, through callbacks that fill a local record or counter, because the settings widget asks its
 * owner for a change and keeps showing what it was last given. Cases that differ only in data sit
 * in tables run by parameterised tests, and small builders supply the displays, sources and takes.
 * Where a widget animates, the test runs the event loop until the final value is reached before it
 * measures.
 */
#include <gtest/gtest.h>

#include <QTest>

#include <app/apparence/controles/choice_button.h>
#include <app/apparence/controles/panel_colours.h>
#include <app/apparence/controles/segmented.h>
#include <app/apparence/controles/switch_row.h>
#include <app/apparence/controles/toggle_switch.h>
#include <app/recorder/countdown_overlay.h>
#include <app/recorder/export_choices.h>
#include <app/recorder/record_button.h>
#include <app/recorder/recorder_banners.h>
#include <app/recorder/recorder_gate_view.h>
#include <app/recorder/recorder_live_view.h>
#include <app/recorder/recorder_settings_view.h>
#include <app/recorder/recorder_take_view.h>
#include <app/recorder/recorder_widgets.h>
#include <app/test_support/ui_test_support.h>
#include <orvane_capture/tests/scripted_plugin.h>

namespace {

using std::chrono::microseconds;

// Adding 0.5 before the cast rounds to the nearest microsecond, since the cast alone drops the
// fraction and a product such as 0.29 × 1,000,000 may land just under the whole number. This holds
// for zero and positive input only: -1 would become -999,999.
constexpr microseconds s(double seconds) { return microseconds(static_cast<int64_t>(seconds * 1'000'000 + 0.5)); }

// Width and height are given before scaling. The scale factor travels separately, so a test can
// tell whether a view multiplied by it.
OrvaneDisplay display(qint64 id, int width, int height, double scale, QString name) {
  OrvaneDisplay screen;
  screen.id = id;
  screen.width = width;
  screen.height = height;
  screen.scaleFactor = scale;
  screen.name = std::move(name);
  return screen;
}

// Whether the source counts as system sound comes from the id alone, so "system-audio" is the one
// id that sets the flag, whatever transport is passed. The connector and the two labels stay at
// their defaults; tests that need them set them afterwards.
OrvaneAudioSource source(QString id, OrvaneAudioTransport transport, bool available = true, QString reason = {}) {
  OrvaneAudioSource sound;
  sound.id = id;
  sound.name = QStringLiteral("Entrée ") + id;
  sound.isSystemAudio = id == QStringLiteral("system-audio");
  sound.transport = transport;
  sound.isAvailable = available;
  sound.unavailableReason = std::move(reason);
  return sound;
}

// --- Capture settings.

struct Recorded {
  // The outer optional says whether the action was called at all, the inner one is what it was
  // called with. A request for "no display" thus leaves a filled outer value holding an empty one,
  // which differs from no request.
  std::optional<std::optional<qint64>> display;
  std::optional<int> fps;
  std::optional<int> countdown;
  std::optional<bool> audio;
  std::optional<std::optional<QString>> source;
};

// The lambdas are matched to the actions by position, so their order must follow the Actions
// struct. They write through a reference to the caller's object, which therefore has to outlive
// the widget; the tests declare it first. The third action is accepted but leaves no trace in the
// record.
CaptureSettings::Actions recordInto(Recorded& recorded) {
  return {[&](std::optional<qint64> id) { recorded.display = id; },
          [&](int fps) { recorded.fps = fps; },
          [](bool) {},
          [&](int seconds) { recorded.countdown = seconds; },
          [&](bool on) { recorded.audio = on; },
          [&](std::optional<QString> id) { recorded.source = id; }};
}

// The toggle follows the list of sources: with an empty list it is disabled, with one source it
// accepts a click. The click only reaches the record, so the toggle still reads off and no hints
// appear until new values come in with sound enabled.
TEST(CaptureSettingsView, SoundCannotBeTurnedOnWithoutASource) {
  Recorded recorded;
  CaptureSettings settings(recordInto(recorded));
  settings.setValues({});
  EXPECT_FALSE(settings.audioRow()->toggle()->isEnabled());

  CaptureSettings::Values values;
  values.audioSources = {source(QStringLiteral("mic"), OrvaneAudioTransport::usb)};
  settings.setValues(values);
  ASSERT_TRUE(settings.audioRow()->toggle()->isEnabled());
  QTest::mouseClick(settings.audioRow()->toggle(), Qt::LeftButton);
  // An action that was never called would leave the optional empty, which compares unequal to
  // true, so this also proves that the click arrived.
  EXPECT_EQ(recorded.audio, true);
  // The view waits for its owner to turn it on.
  EXPECT_FALSE(settings.audioRow()->toggle()->value());
  EXPECT_TRUE(settings.soundHints().isEmpty());
}

struct OutputCase {
  const char* name;
  std::optional<qint64> chosen;
  bool audio;
  QString line;
};

// GoogleTest finds this overload through the namespace of the parameter type, so it has to stay
// beside the struct. Failure messages then show the case name instead of a dump of the object's
// bytes.
void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.name; }

class OutputLine : public ::testing::TestWithParam<OutputCase> {};

// The size in the line is the display's size times its scale: 1920 × 1.5 = 2880 and 1080 × 1.5 =
// 1620. An id that matches no display, such as 7, is treated like no choice at all: the size is
// left out and the codecs remain. AAC appears only when sound is on.
TEST_P(OutputLine, TellsThePixelSizeOfTheChosenScreen) {
  CaptureSettings settings({});
  CaptureSettings::Values values;
  values.displays = {display(1, 1920, 1080, 1.5, QStringLiteral("DP-1")), display(2, 1280, 1024, 1, QStringLiteral("HDMI-1"))};
  values.displayId = GetParam().chosen;
  values.audioEnabled = GetParam().audio;
  values.audioSources = {source(QStringLiteral("mic"), OrvaneAudioTransport::usb)};
  values.audioSourceId = QStringLiteral("mic");
  settings.setValues(values);
  EXPECT_EQ(settings.outputText(), GetParam().line);
}

// The last argument turns each case's name into part of the test name. GoogleTest accepts only
// letters, digits and underscores there and needs the names to be unique within the suite, so a
// new row must respect both.
INSTANTIATE_TEST_SUITE_P(
    CaptureSettingsView, OutputLine,
    ::testing::Values(OutputCase{"ScaledScreenWithSound", 1, true, QStringLiteral("2880 × 1620 · H.264 · AAC")},
                      OutputCase{"PlainScreenSilent", 2, false, QStringLiteral("1280 × 1024 · H.264")},
                      OutputCase{"UnknownScreen", 7, true, QStringLiteral("H.264 · AAC")},
                      OutputCase{"NoScreen", std::nullopt, false, QStringLiteral("H.264")}),
    [](const auto& info) { return std::string(info.param.name); });

struct SoundCase {
  const char* name;
  QList<OrvaneAudioSource> sources;
  QString chosen;
  QStringList hints;
};

void PrintTo(const SoundCase& c, std::ostream* out) { *out << c.name; }

class SoundHints : public ::testing::TestWithParam<SoundCase> {};

// The hints are compared as an ordered list: first the connection and format of the chosen source,
// then the advice for its kind, then the count of unusable inputs. A source without labels gives
// no connection line, as the case with one unusable input shows.
TEST_P(SoundHints, FollowTheChosenSourceAndTheUnusableOnes) {
  CaptureSettings settings({});
  CaptureSettings::Values values;
  values.audioEnabled = true;
  values.audioSources = GetParam().sources;
  values.audioSourceId = GetParam().chosen;
  settings.setValues(values);
  EXPECT_EQ(settings.soundHints(), GetParam().hints);
}

// Works on its own copy and returns it, so it can wrap a source() call inside a table row.
OrvaneAudioSource described(OrvaneAudioSource sound, QString connection, QString format) {
  sound.connectionLabel = std::move(connection);
  sound.formatLabel = std::move(format);
  return sound;
}

// A single unusable input is named with its own reason. With three, the separate reasons x, y and
// z give way to one general explanation in the plural. Unusable inputs are reported even when
// another source works and is chosen.
INSTANTIATE_TEST_SUITE_P(
    CaptureSettingsView, SoundHints,
    ::testing::Values(
        SoundCase{"SystemSound",
                  {source(QStringLiteral("system-audio"), OrvaneAudioTransport::system)},
                  QStringLiteral("system-audio"),
                  {CaptureSettings::kSystemAudioHint}},
        SoundCase{"MicrophoneWithItsConnection",
                  {described(source(QStringLiteral("mic"), OrvaneAudioTransport::usb), QStringLiteral("USB 2.0"),
                             QStringLiteral("48 kHz"))},
                  QStringLiteral("mic"),
                  {QStringLiteral("USB 2.0 · 48 kHz"), CaptureSettings::kMicrophoneHint}},
        SoundCase{"OneUnusable",
                  {source(QStringLiteral("mic"), OrvaneAudioTransport::usb),
                   source(QStringLiteral("jack"), OrvaneAudioTransport::jack, false, QStringLiteral("rien n'est branché"))},
                  QStringLiteral("mic"),
                  {CaptureSettings::kMicrophoneHint,
                   QStringLiteral("1 entrée est listée mais inutilisable : rien n'est branché.")}},
        SoundCase{"ThreeUnusable",
                  {source(QStringLiteral("a"), OrvaneAudioTransport::jack, false, QStringLiteral("x")),
                   source(QStringLiteral("b"), OrvaneAudioTransport::hdmi, false, QStringLiteral("y")),
                   source(QStringLiteral("c"), OrvaneAudioTransport::usb, false, QStringLiteral("z"))},
                  QString(),
                  {CaptureSettings::kMicrophoneHint,
                   QStringLiteral("3 entrées sont listées mais inutilisables (rien de branché, ou désactivées dans le "
                                  "système).")}}),
    [](const auto& info) { return std::string(info.param.name); });

struct IconCase {
  const char* name;
  OrvaneAudioSource source;
  QString icon;
};

void PrintTo(const IconCase& c, std::ostream* out) { *out << c.name; }

class SourceIcon : public ::testing::TestWithParam<IconCase> {};

// Two properties win over the transport: system sound gets the loudspeaker although its transport
// here is unknown, and an unavailable USB source gets the struck-out microphone instead of the USB
// icon. An available source of unknown transport falls back to the plain microphone.
TEST_P(SourceIcon, FollowsTheTransport) {
  EXPECT_EQ(CaptureSettings::sourceIconName(GetParam().source), GetParam().icon);
}

INSTANTIATE_TEST_SUITE_P(
    CaptureSettingsView, SourceIcon,
    ::testing::Values(IconCase{"SystemSound", source(QStringLiteral("system-audio"), OrvaneAudioTransport::unknown),
                               QStringLiteral("volume_up")},
                      IconCase{"BuiltIn", source(QStringLiteral("a"), OrvaneAudioTransport::builtIn), QStringLiteral("laptop")},
                      IconCase{"Jack", source(QStringLiteral("a"), OrvaneAudioTransport::jack), QStringLiteral("headset_mic")},
                      IconCase{"Usb", source(QStringLiteral("a"), OrvaneAudioTransport::usb), QStringLiteral("usb")},
                      IconCase{"Bluetooth", source(QStringLiteral("a"), OrvaneAudioTransport::bluetooth),
                               QStringLiteral("bluetooth")},
                      IconCase{"Hdmi", source(QStringLiteral("a"), OrvaneAudioTransport::hdmi),
                               QStringLiteral("settings_input_hdmi")},
                      IconCase{"Virtual", source(QStringLiteral("a"), OrvaneAudioTransport::virtual_), QStringLiteral("cable")},
                      IconCase{"Unknown", source(QStringLiteral("a"), OrvaneAudioTransport::unknown), QStringLiteral("mic")},
                      IconCase{"Unavailable", source(QStringLiteral("a"), OrvaneAudioTransport::usb, false),
                               QStringLiteral("mic_off")}),
    [](const auto& info) { return std::string(info.param.name); });

// Rows keep the order of the given sources, so row 0 is the USB one. An unusable source stays in
// the list but cannot be picked, and a source whose connector was never set shows an empty detail
// text instead of a guess from its transport.
TEST(CaptureSettingsView, TheSourceListShowsConnectorsAndRefusesUnusableSources) {
  Recorded recorded;
  CaptureSettings settings(recordInto(recorded));
  CaptureSettings::Values values;
  values.audioEnabled = true;
  OrvaneAudioSource usb = source(QStringLiteral("usb"), OrvaneAudioTransport::usb);
  usb.connector = OrvaneAudioConnector::usbC;
  values.audioSources = {usb, source(QStringLiteral("jack"), OrvaneAudioTransport::jack, false, QStringLiteral("x"))};
  values.audioSourceId = QStringLiteral("usb");
  settings.setValues(values);

  DropDown* picker = settings.sourcePicker();
  ASSERT_EQ(picker->count(), 2);
  EXPECT_EQ(picker->itemData(0, DropDown::kDetailRole).toString(), QStringLiteral("USB-C"));
  EXPECT_EQ(picker->itemData(1, DropDown::kDetailRole).toString(), QString());
  EXPECT_TRUE(picker->itemEnabled(0));
  EXPECT_FALSE(picker->itemEnabled(1));
  EXPECT_EQ(picker->value(), QVariant(QStringLiteral("usb")));
}

TEST(CaptureSettingsView, ChoicesAreAskedOfTheOwner) {
  Recorded recorded;
  CaptureSettings settings(recordInto(recorded));
  CaptureSettings::Values values;
  values.displays = {display(1, 1920, 1080, 1, QStringLiteral("DP-1")), display(2, 1280, 1024, 1, QStringLiteral("HDMI-1"))};
  values.displayId = 1;
  settings.setValues(values);
  ASSERT_EQ(settings.displayPicker()->count(), 2);
  EXPECT_EQ(settings.displayPicker()->currentText(), QStringLiteral("DP-1"));

  // Emitting the signal stands in for a pick from the list and leaves the picker's current row
  // alone. The argument is a row index, not an id: row 1 holds the display whose id is 2, and that
  // id is what the owner must receive.
  emit settings.displayPicker()->activated(1);
  EXPECT_EQ(recorded.display, std::optional<qint64>(2));
  // Until the owner answers, the given screen stays shown.
  EXPECT_EQ(settings.displayPicker()->currentText(), QStringLiteral("DP-1"));

  // The owner receives the value behind a segment, not its position: the first frame rate segment
  // yields 30 and the second countdown segment yields 3.
  QTest::mouseClick(settings.fpsChoice()->segments()[0], Qt::LeftButton);
  EXPECT_EQ(recorded.fps, 30);
  QTest::mouseClick(settings.countdownChoice()->segments()[1], Qt::LeftButton);
  EXPECT_EQ(recorded.countdown, 3);
}

TEST(CaptureSettingsView, TheCountdownHintShowsOnlyWithACountdown) {
  CaptureSettings settings({});
  // The same widget goes through the values in turn, starting from 0, so the hint must appear when
  // the countdown goes from none to 3 seconds. The streamed number tells which round failed.
  for (const int seconds : {0, 3, 5}) {
    CaptureSettings::Values values;
    values.countdownSeconds = seconds;
    settings.setValues(values);
    EXPECT_EQ(settings.countdownHintShown(), seconds > 0) << seconds;
  }
}

// --- Live readout and level meter.

struct LevelCase {
  const char* name;
  double level;
  bool silent;
  double fraction;
  bool loud;
};

void PrintTo(const LevelCase& c, std::ostream* out) { *out << c.name; }

class LevelMeterView : public ::testing::TestWithParam<LevelCase> {};

// The bar fills to the square root of the level, capped at 1: 0.25 gives 0.5, 0.81 gives 0.9, and
// 1.4 gives 1 instead of about 1.18. Silence changes the icon and shows the warning but does not
// empty the bar, so 0.003 still fills about 0.055 of it. The table fixes no exact thresholds:
// silence ends somewhere between 0.003 and 0.25, and the warning colour starts somewhere between
// 0.25 and 0.81.
TEST_P(LevelMeterView, FillsToTheSquareRootAndWarnsOfSilence) {
  LevelMeter meter;
  meter.setLevel(GetParam().level);
  EXPECT_EQ(meter.silent(), GetParam().silent);
  EXPECT_EQ(meter.warningShown(), GetParam().silent);
  EXPECT_EQ(meter.iconName(), GetParam().silent ? QStringLiteral("mic_off") : QStringLiteral("mic_none"));
  EXPECT_NEAR(meter.fraction(), GetParam().fraction, 1e-9);
  EXPECT_EQ(meter.fillColour(), GetParam().loud ? RecorderColours::warning() : RecorderColours::accent());
}

INSTANTIATE_TEST_SUITE_P(LiveReadoutView, LevelMeterView,
                         ::testing::Values(LevelCase{"Nothing", 0, true, 0, false},
                                           LevelCase{"AlmostNothing", 0.003, true, std::sqrt(0.003), false},
                                           LevelCase{"Speech", 0.25, false, 0.5, false},
                                           LevelCase{"Loud", 0.81, false, 0.9, true},
                                           LevelCase{"Clipping", 1.4, false, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LiveReadoutView, ShowsTheRunningTake) {
  LiveReadout readout({});
  RecordingState state;
  state.isRecording = true;
  // The clock shows minutes and seconds within the hour, so 1 h 05 min 12 s reads 05:12. The rate
  // uses the full time: 234,000 frames over 3,912 s is 59.82, shown as 59.8.
  state.elapsed = std::chrono::hours(1) + std::chrono::minutes(5) + std::chrono::seconds(12);
  state.frameCount = 234'000;
  state.droppedCount = 0;
  // A level of -1 hides the meter, whereas 0 would be a measured silence that the meter warns
  // about.
  state.audioLevel = -1;
  readout.setValues(state, 0, QStringLiteral("Ctrl+Alt+R"));
  EXPECT_EQ(readout.clockText(), QStringLiteral("05:12"));
  EXPECT_EQ(readout.frames()->value(), QStringLiteral("234000"));
  EXPECT_EQ(readout.rate()->value(), QStringLiteral("59.8"));
  EXPECT_FALSE(readout.dropped()->alarm());
  // The readout is never shown, so isVisible() would be false for its children in any case.
  // isVisibleTo() asks whether the meter would appear once its parent does, which is the state
  // under test.
  EXPECT_FALSE(readout.meter()->isVisibleTo(&readout));
  EXPECT_EQ(readout.retakeButton()->label(), QStringLiteral("Marquer une reprise"));
  EXPECT_EQ(readout.retakeButton()->colour(), RecorderColours::secondary());
  EXPECT_EQ(readout.shortcutText(), QStringLiteral("ou Ctrl+Alt+R depuis n'importe quelle application"));

  state.droppedCount = 3;
  state.audioLevel = 0.5;
  // With no time elapsed there is nothing to divide by, and the rate has to read 0.0 even though
  // the frame count is still 234,000.
  state.elapsed = microseconds(0);
  readout.setValues(state, 2, QStringLiteral("Ctrl+Maj+F9"));
  EXPECT_EQ(readout.rate()->value(), QStringLiteral("0.0"));
  EXPECT_TRUE(readout.dropped()->alarm());
  EXPECT_TRUE(readout.meter()->isVisibleTo(&readout));
  EXPECT_EQ(readout.retakeButton()->label(), QStringLiteral("Reprise marquée ×2"));
  EXPECT_EQ(readout.retakeButton()->colour(), RecorderColours::warning());
  EXPECT_EQ(readout.shortcutText(), QStringLiteral("ou Ctrl+Maj+F9 depuis n'importe quelle application"));

  // The pulse runs against the opacity: at 1 the dot is at its faintest, a quarter, and at 0 it is
  // fully opaque.
  readout.setPulse(1);
  EXPECT_DOUBLE_EQ(readout.dotOpacity(), 0.25);
  readout.setPulse(0);
  EXPECT_DOUBLE_EQ(readout.dotOpacity(), 1.0);
}

TEST(LiveReadoutView, TheRetakeButtonCallsItsAction) {
  int marks = 0;
  LiveReadout readout([&] { ++marks; });
  QTest::mouseClick(readout.retakeButton(), Qt::LeftButton);
  EXPECT_EQ(marks, 1);
}

// --- Record button and countdown.

TEST(RecordButtonView, WithoutAnActionItIsFaintAndDoesNothing) {
  RecordButton button;
  button.show();
  const QPoint centre = button.rect().center();
  const QColor red = RecorderColours::error();
  EXPECT_FALSE(button.isEnabled());
  // Compares a rendered pixel because the faintness exists only in the painting. The centre lies
  // inside the red shape, so the pure error colour there means the button is drawn at full
  // strength.
  EXPECT_NE(button.grab().toImage().pixelColor(centre), red);
  QTest::mouseClick(&button, Qt::LeftButton, {}, centre);

  int presses = 0;
  // Supplying an action is what enables the button; the test never calls setEnabled itself.
  button.setAction([&] { ++presses; });
  EXPECT_TRUE(button.isEnabled());
  EXPECT_EQ(button.grab().toImage().pixelColor(centre), red);
  QTest::mouseClick(&button, Qt::LeftButton, {}, centre);
  EXPECT_EQ(presses, 1);
  // Only the ring answers.
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_EQ(presses, 1);
}

// The tooltip changes at once, while the shape moves from 0 to 1 over time. qWaitFor keeps
// processing events so that the animation can advance, and it returns as soon as the condition
// holds; 5000 ms is only the upper limit. Comparing with == requires the animation to end on
// exactly 1.0 and 0.0.
TEST(RecordButtonView, TurnsIntoAStopButtonWhileRecording) {
  RecordButton button;
  EXPECT_EQ(button.toolTip(), RecordButton::kStartTip);
  button.setRecording(true);
  EXPECT_EQ(button.toolTip(), QStringLiteral("Arrêter l'enregistrement (Ctrl+Alt+S)"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return button.shape() == 1.0; }, 5000));
  button.setRecording(false);
  EXPECT_EQ(button.toolTip(), QStringLiteral("Démarrer l'enregistrement (Ctrl+Alt+S)"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return button.shape() == 0.0; }, 5000));
}

TEST(CountdownOverlayView, EachNewSecondGrowsIntoPlace) {
  CountdownOverlay overlay;
  overlay.resize(400, 400);
  overlay.show();
  overlay.setSecondsLeft(5);
  EXPECT_EQ(overlay.secondsLeft(), 5);
  EXPECT_LT(overlay.scale(), 1.0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return overlay.scale() == 1.0; }, 5000));
  // The scale is read before the event loop runs again, so it is still the starting value of the
  // new animation. Each change of the number must restart from 0.6 and not stay at the 1.0 reached
  // before.
  overlay.setSecondsLeft(4);
  EXPECT_DOUBLE_EQ(overlay.scale(), 0.6);
  // The veil is dark.
  EXPECT_LT(overlay.grab().toImage().pixelColor(3, 3).lightness(), 60);
}

// Bands of rows that hold something lighter than the veil, top to bottom; an accent a row or
// two above its letter belongs to the letter's band.
int lightBands(const QImage& picture) {
  int bands = 0;
  // Starts far above the gap limit so that the first light row opens a band even at the very top
  // of the picture.
  int blankRows = 1000;
  for (int y = 0; y < picture.height(); ++y) {
    bool light = false;
    for (int x = 0; x < picture.width() && !light; ++x) light = picture.pixelColor(x, y).lightness() > 70;
    // A new band needs at least five blank rows before it. Light rows at 10 and 13 to 30 make one
    // band, as only two rows separate them; a light row at 36 comes after five blank ones and
    // opens the second.
    if (light && blankRows > 4) ++bands;
    blankRows = light ? 0 : blankRows + 1;
  }
  return bands;
}

// Title, digits and advice should give exactly three bands. If two of them overlap or come within
// four rows of each other, they merge and the count drops to two. A small portrait window and a
// larger one are both tried, since the space between the texts depends on the size.
TEST(CountdownOverlayView, TitleDigitsAndAdviceNeverTouch) {
  for (const QSize size : {QSize(460, 620), QSize(1040, 860)}) {
    CountdownOverlay overlay;
    overlay.resize(size);
    overlay.show();
    for (int seconds : {5, 3, 1}) {
      overlay.setSecondsLeft(seconds);
      // The digits are measured at full scale, when they take the most room; a picture taken while
      // they are still growing could hide a collision.
      ASSERT_TRUE(QTest::qWaitFor([&] { return overlay.scale() == 1.0; }, 5000));
      EXPECT_EQ(lightBands(overlay.grab().toImage()), 3) << seconds << " s at " << size.width();
    }
  }
}

// --- Take column.

RecordingResult take(bool recovered = false, std::optional<QString> interruption = std::nullopt) {
  RecordingResult result;
  result.videoPath = QStringLiteral("/v/prise.mp4");
  result.metadataPath = QStringLiteral("/v/prise.orvane.json");
  // 12.345678 s, which the card title shortens to 12.3 s.
  result.duration = microseconds(12'345'678);
  result.frameCount = 740;
  result.width = 1920;
  result.height = 1080;
  result.hasAudio = true;
  result.recovered = recovered;
  result.interruptionCode = interruption;
  // The message accompanies the code: a take without an interruption code has no message either.
  if (interruption) result.interruptionMessage = QStringLiteral("L'écran a disparu.");
  return result;
}

struct SizeCase {
  const char* name;
  std::optional<qint64> bytes;
  QString text;
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

class TakeSize : public ::testing::TestWithParam<SizeCase> {};

// One Mo here is 1,048,576 bytes, so 5,242,880 gives 5.0. The unit is chosen from the byte count
// before rounding: one byte below 1,073,741,824 still reads 1024.0 Mo, and only the full count
// switches to Go with two decimals. An unknown size gives a dash, which keeps it apart from an
// empty file at 0.0 Mo.
TEST_P(TakeSize, InMebibytesWithAPoint) { EXPECT_EQ(ResultCard::size(GetParam().bytes), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(ResultCardView, TakeSize,
                         ::testing::Values(SizeCase{"Unknown", std::nullopt, QStringLiteral("-")},
                                           SizeCase{"FiveMebibytes", 5'242'880, QStringLiteral("5.0 Mo")},
                                           SizeCase{"JustUnderAGibibyte", 1'073'741'823, QStringLiteral("1024.0 Mo")},
                                           SizeCase{"OneGibibyte", 1'073'741'824, QStringLiteral("1.00 Go")},
                                           SizeCase{"Empty", 0, QStringLiteral("0.0 Mo")}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ResultCase {
  const char* name;
  RecordingResult take;
  bool cursorTrack;
  bool warned;
  QString detail;
};

void PrintTo(const ResultCase& c, std::ostream* out) { *out << c.name; }

class ResultCardLines : public ::testing::TestWithParam<ResultCase> {};

// The title is the same however the take ended; only the detail line and the border tell.
// Interruption replaces the mention of the cursor track even when the track exists, and recovery
// also drops the image count. Both turn the border from the success colour to the warning colour
// at the same 0.30 opacity.
TEST_P(ResultCardLines, TellHowTheTakeEnded) {
  ResultCard card({});
  card.setValues(GetParam().take, 5'242'880, GetParam().cursorTrack);
  EXPECT_EQ(card.titleText(), QStringLiteral("Prise originale · 12.3 s · 1920×1080 · audio"));
  EXPECT_EQ(card.detailText(), GetParam().detail);
  EXPECT_EQ(card.warned(), GetParam().warned);
  EXPECT_EQ(card.borderColour(),
            withOpacity(GetParam().warned ? RecorderColours::warning() : RecorderColours::success(), 0.30));
}

INSTANTIATE_TEST_SUITE_P(
    ResultCardView, ResultCardLines,
    ::testing::Values(
        ResultCase{"Normal", take(), true, false, QStringLiteral("5.0 Mo · 740 images · piste curseur incluse")},
        ResultCase{"WithoutSidecar", take(), false, false, QStringLiteral("5.0 Mo · 740 images")},
        ResultCase{"Interrupted", take(false, QStringLiteral("display_lost")), true, true,
                   QStringLiteral("5.0 Mo · 740 images · interrompue, contenu conservé")},
        ResultCase{"Salvaged", take(true), true, true, QStringLiteral("5.0 Mo · prise récupérée après un arrêt brutal")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResultCardView, FollowsAChangeOfPalette) {
  orvane_ui_test::poserTheme(false);
  QWidget page;
  // The page owns the card and deletes it, so the raw pointer stays usable until the end of the
  // test. The card is a child because the rebuild below is started from the page.
  auto* card = new ResultCard({}, &page);
  card->setValues(take(true), std::nullopt, true);
  const QColor dark = card->borderColour();
  orvane_ui_test::poserTheme(true);
  reconstruireTout(&page);
  // The expected colour is written out instead of read from RecorderColours, so the check does not
  // depend on the lookup it is testing.
  EXPECT_EQ(card->borderColour(), withOpacity(QColor::fromRgba(0xFFD97800), 0.30));
  EXPECT_NE(card->borderColour(), dark);
  // Puts the theme back for the tests that follow. The checks above are EXPECT, not ASSERT, so
  // this line is reached even when one of them fails.
  orvane_ui_test::poserTheme(false);
}

// Less than a millisecond still produces a duration, 0.0 s, and the audio part disappears together
// with its separator. The title comes from a static function, so no card is needed.
TEST(ResultCardView, ASilentTakeSaysNoAudio) {
  RecordingResult silent = take();
  silent.hasAudio = false;
  silent.duration = microseconds(999);
  EXPECT_EQ(ResultCard::title(silent), QStringLiteral("Prise originale · 0.0 s · 1920×1080"));
}

TEST(ExportedCardView, TellsSizeAndLength) {
  int reveals = 0;
  int dones = 0;
  ExportedCard card([&] { ++reveals; }, [&] { ++dones; });
  // The duration is one microsecond short of 42.55 s and must read 42.5. The last two numbers are
  // width then height, so this is a portrait video.
  card.setValues({QStringLiteral("/v/prise-export.mp4"), microseconds(42'549'999), 1080, 1920});
  EXPECT_EQ(card.detailText(), QStringLiteral("1080×1920 · 42.5 s"));
  QTest::mouseClick(card.revealButton(), Qt::LeftButton);
  QTest::mouseClick(card.doneButton(), Qt::LeftButton);
  EXPECT_EQ(reveals, 1);
  EXPECT_EQ(dones, 1);
}

struct ShapeCase {
  const char* name;
  // Each case edits a default ExportChoices, so a row states only what differs. Changing a default
  // therefore alters the expected text of the first and third rows. Sound is mentioned only when
  // it is turned off.
  std::function<void(ExportChoices&)> change;
  QString line;
};

void PrintTo(const ShapeCase& c, std::ostream* out) { *out << c.name; }

class ShapeLine : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeLine, NamesFormatResolutionQualityAndSound) {
  ExportChoices settings;
  GetParam().change(settings);
  EXPECT_EQ(ExportSummary::shapeLine(settings), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(ExportSummaryView, ShapeLine,
                         ::testing::Values(ShapeCase{"Defaults", [](ExportChoices&) {},
                                                     QStringLiteral("Paysage · Natif · Compact")},
                                           ShapeCase{"VerticalWithoutSound",
                                                     [](ExportChoices& settings) {
                                                       settings.format = OrvaneOutputFormat::vertical;
                                                       settings.resolution = OrvaneResolution::hd1080;
                                                       settings.quality = OrvaneQuality::standard;
                                                       settings.includeAudio = false;
                                                     },
                                                     QStringLiteral("9:16 · 1080p · Standard · sans son")},
                                           ShapeCase{"FourKMaximum",
                                                     [](ExportChoices& settings) {
                                                       settings.resolution = OrvaneResolution::uhd4k;
                                                       settings.quality = OrvaneQuality::maximum;
                                                     },
                                                     QStringLiteral("Paysage · 4K · Maximum")}),
                         [](const auto& info) { return std::string(info.param.name); });

class ExportSummaryView : public capture_testing::ClientHost {
 protected:
  OrvaneCapture capture;
  ExportChoices settings;
  int settingsAsked = 0;
  int exportsAsked = 0;
  int cancels = 0;
  // Members are built in the order they are declared, so capture and settings must stay above the
  // summary that is constructed from them. The callbacks are matched by position: settings,
  // export, cancel.
  ExportSummary summary{capture, settings,
                        {[this] { ++settingsAsked; }, [this] { ++exportsAsked; }, [this] { ++cancels; }}};
};

TEST_F(ExportSummaryView, DuringAnExportOnlyCancelAnswers) {
  summary.show();
  summary.setValues({take(), {}, false, 0, false});
  EXPECT_EQ(summary.shapeText(), QStringLiteral("Paysage · Natif · Compact"));
  ASSERT_TRUE(summary.exportButton()->isVisibleTo(&summary));
  QTest::mouseClick(summary.exportButton(), Qt::LeftButton);
  QTest::mouseClick(summary.settingsButton(), Qt::LeftButton);
  EXPECT_EQ(exportsAsked, 1);
  EXPECT_EQ(settingsAsked, 1);

  // While an export runs, the cancel button takes the place of the export button and the settings
  // button is disabled. The text rounds the progress to 42 %, but the bar keeps the exact 0.424.
  summary.setValues({take(), {}, true, 0.424, false});
  EXPECT_FALSE(summary.exportButton()->isVisibleTo(&summary));
  EXPECT_FALSE(summary.settingsButton()->isEnabled());
  ASSERT_TRUE(summary.cancelButton()->isVisibleTo(&summary));
  EXPECT_TRUE(summary.cancelButton()->isEnabled());
  EXPECT_EQ(summary.progressText(), QStringLiteral("Export 42 %"));
  EXPECT_DOUBLE_EQ(summary.progressBar()->fraction(), 0.424);
  QTest::mouseClick(summary.cancelButton(), Qt::LeftButton);
  EXPECT_EQ(cancels, 1);

  // Values replace the earlier state completely, so passing idle ones must bring both buttons back
  // after an export.
  summary.setValues({take(), {}, false, 0, false});
  EXPECT_TRUE(summary.exportButton()->isEnabled());
  EXPECT_TRUE(summary.settingsButton()->isEnabled());
}

TEST_F(ExportSummaryView, NothingLeftToExportRefusesTheExportWithTheReason) {
  summary.show();
  summary.setValues({take(), {}, false, 0, true});
  EXPECT_FALSE(summary.exportButton()->isEnabled());
  EXPECT_EQ(summary.refusal(), QStringLiteral("Tous les passages ont été retirés : il ne reste rien à exporter."));
  // One passage from 1 s to 2 s is removed here, yet the export is allowed, while the call above
  // refused with an empty list. The refusal follows the last flag and not the list, and its text
  // must vanish when the flag is cleared.
  summary.setValues({take(), {{s(1), s(2)}}, false, 0, false});
  EXPECT_TRUE(summary.exportButton()->isEnabled());
  EXPECT_EQ(summary.refusal(), QString());
}

// --- Banners and the permission gate.

TEST(RecorderBanners, TheNoticeCanBeHiddenAndLeadsToTheDiagnostics) {
  int hides = 0;
  int diagnostics = 0;
  NoticeBanner notice([&] { ++hides; }, [&] { ++diagnostics; });
  notice.setMessage(QStringLiteral("La prise a été interrompue."));
  EXPECT_EQ(notice.message(), QStringLiteral("La prise a été interrompue."));
  EXPECT_EQ(notice.hideButton()->toolTip(), QStringLiteral("Masquer"));
  EXPECT_EQ(notice.diagnosticsButton()->label(), QStringLiteral("Voir le diagnostic"));
  QTest::mouseClick(notice.hideButton(), Qt::LeftButton);
  QTest::mouseClick(notice.diagnosticsButton(), Qt::LeftButton);
  EXPECT_EQ(hides, 1);
  EXPECT_EQ(diagnostics, 1);
  EXPECT_EQ(notice.colour(), RecorderColours::warning());
  // The error banner needs neither callbacks nor a message to have its colour, which must be the
  // error one and not the warning used by the notice.
  EXPECT_EQ(ErrorBanner().colour(), RecorderColours::error());
}

// The gate only passes the request on; whether permission has since been granted is for the owner
// of the callback to find out.
TEST(PermissionGateView, RetriesOnRequest) {
  int retries = 0;
  PermissionGate gate([&] { ++retries; });
  EXPECT_EQ(gate.retryButton()->label(), QStringLiteral("Vérifier à nouveau"));
  QTest::mouseClick(gate.retryButton(), Qt::LeftButton);
  EXPECT_EQ(retries, 1);
}

}  // namespace
