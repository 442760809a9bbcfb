/*
 * Exercises the recorder screen's state against a scripted capture plugin, checking both the calls
 * that reach the plugin and what the state then exposes. A test scripts the plugin's answers,
 * builds the state with make(), which waits for start-up to end, then acts through awaited
 * coroutines or plugin events and waits for the effect. Answers that start-up reads must therefore
 * be scripted before make(). Questions to the user go to a scripted asker whose record the test
 * shares. The last tests leave the state out and run the real question dialogs in a window.
 */
#include <app/recorder/recorder_screen_state.h>

#include <gtest/gtest.h>

#include <QDialog>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

#include <app/recorder/export_screen.h>
#include <app/navigation/navigateur.h>
#include <app/recorder/recorder_dialogs.h>
#include <orvane_capture/tests/scripted_plugin.h>

namespace {

using namespace capture_testing;
using std::chrono::microseconds;

// Adds half a microsecond before the cast truncates, so a decimal that binary stores slightly too
// low still lands on the intended count: s(93.5) gives 93,500,000. The rounding is right for zero
// and positive times only, since truncation goes towards zero.
constexpr microseconds s(double seconds) { return microseconds(static_cast<int64_t>(seconds * 1'000'000 + 0.5)); }

// The questions the state asked, and the answer the test gives to each.
struct Questions {
  // Kept in the order asked. Tests also check its size, which is how they prove that an action
  // asked nothing.
  std::vector<RecorderQuestion> asked;
  // Refusing is the default, so a test in which the user accepts has to say so. The value is read
  // when the question comes, and a test may change it between two questions.
  bool answer = false;
};

// Answers on the spot, so a question never suspends the state's coroutine. The state owns the
// asker, and the test keeps its own hold on the record through the shared pointer.
class ScriptedAsker : public RecorderAsker {
 public:
  explicit ScriptedAsker(std::shared_ptr<Questions> questions) : _questions(std::move(questions)) {}
  QCoro::Task<bool> ask(QWidget*, RecorderQuestion question) override {
    _questions->asked.push_back(question);
    co_return _questions->answer;
  }

 private:
  std::shared_ptr<Questions> _questions;
};

// Only the id and the main flag vary, as the choice of a screen is tested on these two; size,
// scale and name are the same for each screen built here.
EncodableValue display(int64_t id, bool isMain) {
  return EncodableMap{{"id", EncodableValue::FromInteger(id)},
                      {"width", 1920},
                      {"height", 1080},
                      {"scaleFactor", 1.0},
                      {"isMain", isMain},
                      {"name", "Écran"}};
}

// The id serves as the name too, and the one id "system-audio" makes a source the system sound.
// Comparing through std::string compares the characters; two const char pointers would compare as
// addresses.
EncodableValue source(const char* id, bool isDefault, bool available = true) {
  return EncodableMap{{"id", id},
                      {"name", id},
                      {"isSystemAudio", std::string(id) == "system-audio"},
                      {"isDefault", isDefault},
                      {"isAvailable", available}};
}

// Only the paths and the duration follow the arguments: the frame count stays at 3600 even for a
// two-second take. The metadata path is the video path with a suffix, so "/v/prise.mp4" gives
// "/v/prise.mp4.orvane.json".
EncodableMap take(const std::string& path, double seconds = 60.0) {
  return EncodableMap{{"videoPath", path},
                      {"metadataPath", path + ".orvane.json"},
                      {"durationSeconds", seconds},
                      {"frameCount", 3600},
                      {"droppedCount", 0},
                      {"width", 1920},
                      {"height", 1080}};
}

// Without a take the "result" key is left out altogether rather than sent as null. The code is
// "display_lost" whatever the message says, so tests should rely on the message.
EncodableMap interrupted(const std::string& message, std::optional<EncodableMap> result) {
  EncodableMap event{{"event", "interrupted"}, {"code", "display_lost"}, {"message", message}};
  if (result) event.Set("result", *result);
  return event;
}

// The plugin's report that a take is running. startTake() sends it by hand after the start is
// answered, then waits for state().isRecording to follow it.
EncodableMap recordingState() {
  return EncodableMap{{"event", "state"}, {"isRecording", true}, {"elapsedSeconds", 1.0}, {"frameCount", 60}};
}

// Runs a coroutine that the test does not wait for, and tells when it has ended.
template <typename T>
struct Running {
  // Shared with the coroutine, which may still write its result after this object is gone. The
  // optional stays empty until the task ends, so a result of false is distinct from no result;
  // reading a bool takes two dereferences, one for the pointer and one for the optional.
  std::shared_ptr<std::optional<T>> result = std::make_shared<std::optional<T>>();
  // The task and the result are passed as parameters, which a coroutine copies into its own frame.
  // As captures they would live in the temporary lambda, which is destroyed at the end of this
  // statement while the coroutine may still be suspended.
  explicit Running(QCoro::Task<T> task) {
    [](QCoro::Task<T> task, std::shared_ptr<std::optional<T>> result) -> QCoro::Task<> {
      *result = co_await std::move(task);
    }(std::move(task), result);
  }
  bool done() const { return result->has_value(); }
};

// The recorder state over a scripted plugin: permission granted, one main screen, the system
// sound and a default microphone, and the take preview's player on texture 7.
class Recorder : public ClientHost {
 protected:
  // Answers for a start-up and a take in which nothing goes wrong. A test replaces one by
  // scripting the same method again before make(). No leading silence and no markers mean that a
  // finished take gets no proposed edit, so it counts as unedited until a test cuts it.
  Recorder() {
    plugin.answer("hasPermission", true);
    plugin.answer("listDisplays", EncodableList{display(1, true)});
    plugin.answer("listAudioSources", EncodableList{source("system-audio", false), source("mic", true)});
    plugin.answer("recoverPending", EncodableList{});
    plugin.answer("retakeShortcut", "Ctrl+Alt+P");
    plugin.answer("hasMicrophonePermission", true);
    plugin.answer("startRecording", "/v/prise.mp4");
    plugin.answer("stopRecording", take("/v/prise.mp4"));
    plugin.answer("detectLeadingSilence", 0.0);
    plugin.answer("readMarkers", EncodableList{});
    plugin.answer(
        "exportTake",
        EncodableMap{
            {"videoPath", "/v/prise-export.mp4"}, {"durationSeconds", 55.0}, {"width", 1920}, {"height", 1080}});
    // The player's answer to "load" is the length in seconds that the preview reports, whatever
    // duration the plugin gave for the take.
    player.answer("load", 60.0);
  }

  // Builds the state over the fixture's own page unless a test brings its screen, and returns once
  // start-up has ended. Calls recorded up to then belong to start-up, so a test that counts later
  // ones takes a starting count first.
  RecorderScreenState& make(QWidget* screen = nullptr) {
    state = std::make_unique<RecorderScreenState>(screen != nullptr ? screen : &page,
                                                  std::make_unique<ScriptedAsker>(questions));
    // Owned here rather than by the screen, so that a test's window may go first.
    state->setParent(nullptr);
    // EXPECT rather than ASSERT: a fatal assertion returns without a value, which does not compile
    // in a function that returns a reference.
    EXPECT_TRUE(spinUntil([&] { return !state->loading(); }));
    return *state;
  }

  // Counts from the creation of the fixture, start-up included. The names are held in one local so
  // that both iterators come from the same container.
  size_t count(const std::string& method) const {
    const auto names = plugin.methods();
    return static_cast<size_t>(std::count(names.begin(), names.end(), method));
  }

  // Starts a take without countdown and lets the plugin report it.
  void startTake() {
    // The zero stays set on the state, so later starts in the same test have no countdown either.
    state->setCountdownSeconds(0);
    finish(state->toggleRecording());
    events.send(recordingState());
    // A fatal failure here leaves only this helper; the calling test goes on with its next line.
    ASSERT_TRUE(spinUntil([&] { return state->state().isRecording; }));
  }

  // A finished take, loaded in the bound preview.
  void reviewTake() {
    // The number must match the end of the player's channel name. Attaching before the take starts
    // lets the take load as soon as it is stopped.
    state->preview().attach(7);
    startTake();
    // The same call starts and stops: a take is running by now, so this one ends it.
    finish(state->toggleRecording());
    ASSERT_TRUE(state->take().has_value());
    // The proposal is done once the preview plays.
    ASSERT_TRUE(spinUntil([&] { return state->preview().isReady() && player.last("play") != nullptr; }));
  }

  // Fires the countdown's one-second timer once.
  void tick() {
    // Found by its object name among the state's children, so renaming the timer or giving it
    // another parent breaks the countdown tests.
    auto* timer = state->findChild<QTimer*>(QStringLiteral("recorderCountdown"));
    ASSERT_NE(timer, nullptr);
    ASSERT_TRUE(timer->isActive());
    // Emits the signal directly, so its receivers run now and the test does not wait a real
    // second.
    QMetaObject::invokeMethod(timer, "timeout");
  }

  // Members are destroyed in reverse order: the state goes first, then the player's channel, then
  // this page, so the state's default screen outlives it.
  QWidget page;
  std::shared_ptr<Questions> questions = std::make_shared<Questions>();
  ScriptedChannel player{hub.platform(), "app.orvane.preview.7"};
  std::unique_ptr<RecorderScreenState> state;
};

// --- Start-up and devices.

struct DisplayCase {
  const char* name;
  bool permission;
  EncodableList displays;
  // What displayId() must return and also what the start must send; empty stands for no screen in
  // both places.
  std::optional<qint64> chosen;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failing case would be printed as raw bytes. The other case types below have
// one for the same reason.
void PrintTo(const DisplayCase& c, std::ostream* out) { *out << c.name; }

// Recorder already is a GoogleTest fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second ::testing::Test base.
class StartUpDisplay : public Recorder, public ::testing::WithParamInterface<DisplayCase> {};

// The main screen wins over the list order: with 2 then 5, and 5 the main one, 5 is chosen. With
// no main screen the first is taken, 3 out of 3 and 4. When capture is refused the screens are not
// listed at all, yet the retake shortcut is still read.
TEST_P(StartUpDisplay, ChoosesTheMainScreenWhereverItStands) {
  plugin.answer("hasPermission", GetParam().permission);
  plugin.answer("listDisplays", GetParam().displays);
  make();
  EXPECT_EQ(state->permitted(), GetParam().permission);
  EXPECT_EQ(state->displayId(), GetParam().chosen);
  EXPECT_EQ(count("listDisplays"), GetParam().permission ? 1u : 0u);
  EXPECT_EQ(state->retakeShortcut(), QStringLiteral("Ctrl+Alt+P"));

  // No placeholder ever reaches the plugin: no screen is sent as none.
  if (!GetParam().permission) return;
  state->setCountdownSeconds(0);
  finish(state->toggleRecording());
  const auto* start = plugin.last("startRecording");
  ASSERT_NE(start, nullptr);
  const EncodableValue* sent = std::get<EncodableMap>(start->arguments()).Find("displayId");
  // The key has to be present even without a screen, as the pointer is used unchecked. For
  // "none_listed" it holds a null value, whose AsInteger() is empty and so equals the empty
  // choice.
  EXPECT_EQ(sent->AsInteger(), GetParam().chosen);
}

// The last argument turns each case's name into the test's suffix. GoogleTest accepts only
// letters, digits and underscores there, and no duplicates within the suite.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartUpDisplay,
    ::testing::Values(DisplayCase{"main_listed_last", true, {display(2, false), display(5, true)}, 5},
                      DisplayCase{"no_main", true, {display(3, false), display(4, false)}, 3},
                      DisplayCase{"none_listed", true, {}, std::nullopt},
                      DisplayCase{"capture_impossible", false, {display(1, true)}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
  const char* name;
  // The one plugin method scripted to fail; the others keep the good answers from the fixture.
  const char* failing;
  bool permitted;
};
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class StartUpFailure : public Recorder, public ::testing::WithParamInterface<FailureCase> {};

// Only a refused permission shows the gate; a list that fails afterwards shows its error.
TEST_P(StartUpFailure, ShowsTheErrorAndEndsTheLoading) {
  // The message is the same in the three cases, so what tells them apart is `permitted`: a failing
  // "hasPermission" counts as refused, while a failing list leaves the permission granted.
  plugin.fail(GetParam().failing, "list_failed", "Impossible de lister les périphériques.");
  make();
  EXPECT_FALSE(state->loading());
  EXPECT_EQ(state->permitted(), GetParam().permitted);
  EXPECT_EQ(state->error(), QStringLiteral("Impossible de lister les périphériques."));
}

INSTANTIATE_TEST_SUITE_P(Cases, StartUpFailure,
                         ::testing::Values(FailureCase{"permission", "hasPermission", false},
                                           FailureCase{"displays", "listDisplays", true},
                                           FailureCase{"sources", "listAudioSources", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Recorder, AnErrorWithoutMessageShowsItsCode) {
  plugin.fail("listAudioSources", "pulse_unavailable", "");
  make();
  EXPECT_EQ(state->error(), QStringLiteral("pulse_unavailable"));
}

// A refresh does not choose a screen as start-up does. In the second step screen 2 is gone and the
// list holds 7, then 1 as the main one: 7, the first, is taken. The sound falls to "usb", as the
// chosen system sound has gone. In the last step nothing usable is left, and both choices become
// empty.
TEST_F(Recorder, ARefreshKeepsTheChoicesThatRemainAndReplacesTheOthers) {
  plugin.answer("listDisplays", EncodableList{display(1, true), display(2, false)});
  make();
  state->setDisplayId(2);
  // Neither choice is the one start-up makes, which would be screen 1 and "mic". The first step
  // can thus tell a choice that was kept from one made afresh.
  finish(state->selectAudioSource(QStringLiteral("system-audio")));

  struct Step {
    EncodableList displays;
    EncodableList sources;
    std::optional<qint64> display;
    std::optional<QString> source;
  };
  const std::vector<Step> steps{
      {{display(3, false), display(2, true)},
       {source("system-audio", false), source("mic", true)},
       2,
       QStringLiteral("system-audio")},
      {{display(7, false), display(1, true)}, {source("usb", false), source("mic2", false)}, 7, QStringLiteral("usb")},
      {{}, {source("other", false, false)}, std::nullopt, std::nullopt},
  };
  for (const Step& step : steps) {
    plugin.answer("listDisplays", step.displays);
    plugin.answer("listAudioSources", step.sources);
    const size_t before = count("listDisplays");
    events.send(EncodableMap{{"event", "devicesChanged"}});
    // The call count shows that the list was asked for, and the size that its answer arrived. The
    // first two steps both have two screens, so the size cannot tell them apart; the settle() that
    // follows lets the answers take effect before the checks.
    ASSERT_TRUE(spinUntil(
        [&] { return count("listDisplays") > before && state->displays().size() == qsizetype(step.displays.size()); }));
    settle();
    EXPECT_EQ(state->displayId(), step.display);
    EXPECT_EQ(state->audioSourceId(), step.source);
  }

  // A failing list changes nothing and says nothing.
  plugin.fail("listDisplays", "boom", "Échec.");
  finish(state->refreshDevices());
  EXPECT_FALSE(state->error().has_value());
}

struct SourceCase {
  const char* name;
  EncodableList sources;
  std::optional<QString> preferred;
};
void PrintTo(const SourceCase& c, std::ostream* out) { *out << c.name; }

// The cases fix an order of preference among available sources: the default one, then the first
// that is not the system sound, then the system sound, then none.
class PreferredSource : public Recorder, public ::testing::WithParamInterface<SourceCase> {};

// In "skips_unavailable_default" the default "a" is unavailable and the system sound comes next in
// the list, yet "b" is chosen: a microphone that can be used goes before the system sound wherever
// it stands.
TEST_P(PreferredSource, IsChosenAtStartUp) {
  plugin.answer("listAudioSources", GetParam().sources);
  make();
  EXPECT_EQ(state->audioSourceId(), GetParam().preferred);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreferredSource,
    ::testing::Values(
        SourceCase{"default_first", {source("system-audio", false), source("a", false), source("b", true)}, "b"},
        SourceCase{"skips_unavailable_default",
                   {source("a", true, false), source("system-audio", false), source("b", false)},
                   "b"},
        SourceCase{"microphone_before_system", {source("system-audio", false), source("a", false)}, "a"},
        SourceCase{"only_system_sound", {source("a", false, false), source("system-audio", false)}, "system-audio"},
        SourceCase{"none_available", {source("a", true, false)}, std::nullopt},
        SourceCase{"none_listed", {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Sound.

struct SoundCase {
  const char* name;
  const char* source;
  // What the plugin says without asking the user. `granted` is the answer to the request that
  // follows, so it matters only when this is false.
  bool hasPermission;
  bool granted;
  bool enabled;
  // Whether the permission was looked up at all, not whether the user was prompted:
  // "microphone_allowed" expects true although no request is needed.
  bool askedMicrophone;
};
void PrintTo(const SoundCase& c, std::ostream* out) { *out << c.name; }

class Sound : public Recorder, public ::testing::WithParamInterface<SoundCase> {};

// The system sound case has both permissions refused and still turns on, which shows that neither
// was needed. A refused microphone leaves the sound off, shows the state's own message and opens
// the system's microphone settings once.
TEST_P(Sound, TurningItOnAsksTheMicrophoneOnlyForAMicrophone) {
  plugin.answer("hasMicrophonePermission", GetParam().hasPermission);
  plugin.answer("requestMicrophonePermission", GetParam().granted);
  make();
  // The source has to be chosen first, as turning the sound on looks at it to decide whether
  // microphone access is needed.
  state->selectAudioSource(QString::fromUtf8(GetParam().source));
  finish(state->setAudioEnabled(true));
  EXPECT_EQ(state->audioEnabled(), GetParam().enabled);
  EXPECT_EQ(count("hasMicrophonePermission") > 0, GetParam().askedMicrophone);
  const bool refused = !GetParam().enabled;
  EXPECT_EQ(state->error(), refused ? std::optional(RecorderScreenState::kMicrophoneRefused) : std::nullopt);
  EXPECT_EQ(count("openMicrophoneSettings"), refused ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, Sound,
                         ::testing::Values(SoundCase{"system_sound", "system-audio", false, false, true, false},
                                           SoundCase{"microphone_allowed", "mic", true, false, true, true},
                                           SoundCase{"microphone_granted", "mic", false, true, true, true},
                                           SoundCase{"microphone_refused", "mic", false, false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Recorder, ChoosingAMicrophoneWhileSoundIsOnAsksForAccessAgain) {
  make();
  finish(state->selectAudioSource(QStringLiteral("system-audio")));
  finish(state->setAudioEnabled(true));
  // Access is withdrawn only after the sound is on with the system sound. The later choice of
  // "mic" then has to check it anew: the source changes as asked, but the sound is turned off.
  plugin.answer("hasMicrophonePermission", false);
  plugin.answer("requestMicrophonePermission", false);
  finish(state->selectAudioSource(QStringLiteral("mic")));
  EXPECT_EQ(state->audioSourceId(), QStringLiteral("mic"));
  EXPECT_FALSE(state->audioEnabled());
  EXPECT_EQ(state->error(), RecorderScreenState::kMicrophoneRefused);
}

// The source each "prepareSound" asked for, "" for none, in order.
std::vector<std::string> preparedSounds(const ScriptedChannel& plugin) {
  std::vector<std::string> asked;
  for (const MethodCall& call : plugin.calls) {
    if (call.method_name() != "prepareSound") continue;
    const EncodableValue* id = call.arguments().GetIf<EncodableMap>()->Find("audioSourceId");
    // A missing key, a null and a value that is not text are all read as "". The arguments
    // themselves must be a map, since the result of GetIf is used unchecked.
    const std::string* text = id != nullptr ? id->GetIf<std::string>() : nullptr;
    asked.push_back(text != nullptr ? *text : std::string());
  }
  return asked;
}

// Follows the sound that is held open through a session. With the microphone nothing is asked;
// moving between the two sources then opens, releases and reopens the system sound. The last four
// entries match the start of the take, its end, the refresh and the switch-off. The refresh asks
// again for a source already requested, so repeated requests are expected.
TEST_F(Recorder, TheSpeakersSoundIsKeptOpenWhileATakeMayStartWithIt) {
  make();
  finish(state->setAudioEnabled(true));  // the microphone, which stays closed
  settle();
  EXPECT_EQ(preparedSounds(plugin), std::vector<std::string>{});
  finish(state->selectAudioSource(QStringLiteral("system-audio")));
  finish(state->selectAudioSource(QStringLiteral("mic")));
  finish(state->selectAudioSource(QStringLiteral("system-audio")));
  settle();
  EXPECT_EQ(preparedSounds(plugin), (std::vector<std::string>{"system-audio", "", "system-audio"}));
  // The take takes it; once it ends, the next take's is opened.
  startTake();
  finish(state->toggleRecording());
  finish(state->refreshDevices());
  finish(state->setAudioEnabled(false));
  settle();
  EXPECT_EQ(preparedSounds(plugin), (std::vector<std::string>{"system-audio", "", "system-audio", "", "system-audio",
                                                             "system-audio", ""}));
}

// The display and rate each "prepareVideo" asked for, (-1, 0) for none, in order.
std::vector<std::pair<int64_t, int64_t>> preparedVideos(const ScriptedChannel& plugin) {
  std::vector<std::pair<int64_t, int64_t>> asked;
  for (const MethodCall& call : plugin.calls) {
    if (call.method_name() != "prepareVideo") continue;
    const EncodableMap& arguments = *call.arguments().GetIf<EncodableMap>();
    const EncodableValue* display = arguments.Find("displayId");
    // No screen gives -1 here. The "fps" key must be present, as it is used unchecked, and a
    // request for none carries 0 in it, which yields the pair (-1, 0).
    asked.emplace_back(display != nullptr ? display->AsInteger().value_or(-1) : -1,
                       arguments.Find("fps")->AsInteger().value_or(-1));
  }
  return asked;
}

// Each change asks anew: screen 1 at the default rate on start-up, screen 2 at that rate, then
// screen 2 at 30. The start of the take gives (-1, 0), and its end asks for (2, 30) again. The
// settle() before the changes lets the start-up request go out on its own.
TEST_F(Recorder, TheNextTakesEncoderIsMadeReadyForTheChosenScreenAndRate) {
  plugin.answer("listDisplays", EncodableList{display(1, true), display(2, false)});
  make();
  settle();
  state->setDisplayId(2);
  state->setFps(30);
  settle();
  // The take takes it; once it ends, the next take's is made ready.
  startTake();
  finish(state->toggleRecording());
  settle();
  using Asked = std::vector<std::pair<int64_t, int64_t>>;
  EXPECT_EQ(preparedVideos(plugin), (Asked{{1, RecorderScreenState::kDefaultFps}, {2, RecorderScreenState::kDefaultFps}, {2, 30}, {-1, 0}, {2, 30}}));
  // A refused start may have taken it: it is asked for again.
  plugin.fail("startRecording", "writer_failed", "Aucune carte graphique utilisable.");
  // The take under review has no edits, so this toggle goes straight to the start without a
  // question.
  finish(state->toggleRecording());
  settle();
  EXPECT_EQ(preparedVideos(plugin).back(), (std::pair<int64_t, int64_t>{2, 30}));
  // Five requests came before, and the refused start adds one. It adds no (-1, 0), which goes with
  // a start that succeeds.
  EXPECT_EQ(preparedVideos(plugin).size(), 6u);
}

// --- Takes.

TEST_F(Recorder, StartsWithTheSettingsAndCountsDownToTheTake) {
  make();
  finish(state->setAudioEnabled(true));
  state->setFps(30);
  state->setCaptureCursor(false);
  // The countdown is left at its default of five seconds. The plugin starts at once, and the
  // countdown runs over a take that is already being recorded; "leadInSeconds" tells the plugin
  // how long that lead-in is.
  finish(state->toggleRecording());

  const auto* start = plugin.last("startRecording");
  ASSERT_NE(start, nullptr);
  const auto& arguments = std::get<EncodableMap>(start->arguments());
  EXPECT_EQ(arguments.Find("displayId")->AsInteger(), 1);
  EXPECT_EQ(arguments.Find("fps")->AsInteger(), 30);
  EXPECT_EQ(*arguments.Find("captureCursor"), EncodableValue(false));
  EXPECT_EQ(*arguments.Find("audioSourceId"), EncodableValue("mic"));
  EXPECT_EQ(*arguments.Find("leadInSeconds"), EncodableValue(5.0));
  // The state must be free again while the countdown runs, or a toggle could not stop the take
  // during it.
  EXPECT_FALSE(state->busy());

  // The first value is read before any tick. Five ticks then give 4, 3, 2, 1 and empty: the
  // countdown goes from 1 to nothing, and 0 is not shown.
  std::vector<std::optional<int>> shown{state->countdownLeft()};
  for (int second = 0; second < 5; ++second) {
    tick();
    shown.push_back(state->countdownLeft());
  }
  EXPECT_EQ(shown, (std::vector<std::optional<int>>{5, 4, 3, 2, 1, std::nullopt}));
  EXPECT_FALSE(state->findChild<QTimer*>(QStringLiteral("recorderCountdown"))->isActive());
}

TEST_F(Recorder, ACountdownOfZeroShowsNoOverlay) {
  make();
  std::vector<std::optional<int>> shown;
  // Samples the countdown at each notification. An overlay that appeared for a moment would be
  // missed by a check made only after the start.
  QObject::connect(state.get(), &RecorderScreenState::changed, [&] { shown.push_back(state->countdownLeft()); });
  state->setCountdownSeconds(0);
  finish(state->toggleRecording());
  EXPECT_EQ(count("startRecording"), 1u);
  EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [](auto left) { return !left.has_value(); }));
  EXPECT_EQ(*std::get<EncodableMap>(plugin.last("startRecording")->arguments()).Find("leadInSeconds"),
            EncodableValue(0.0));
  // Sound is off by default. The key is still sent, holding null, even though a microphone was
  // chosen at start-up.
  EXPECT_EQ(*std::get<EncodableMap>(plugin.last("startRecording")->arguments()).Find("audioSourceId"),
            EncodableValue());
}

// No state event is sent in this test, so the second toggle has to know from the accepted start
// that a take is running. It must stop that take and not start another.
TEST_F(Recorder, StoppingDuringTheCountdownStopsAtOnce) {
  plugin.answer("stopRecording", take("/v/prise.mp4", 2.0));
  make();
  finish(state->toggleRecording());
  tick();
  ASSERT_EQ(state->countdownLeft(), 4);
  finish(state->toggleRecording());
  EXPECT_EQ(count("stopRecording"), 1u);
  EXPECT_FALSE(state->countdownLeft().has_value());
  EXPECT_FALSE(state->findChild<QTimer*>(QStringLiteral("recorderCountdown"))->isActive());
  ASSERT_TRUE(state->take().has_value());
  EXPECT_EQ(state->take()->duration, s(2));
  EXPECT_FALSE(state->recording());
  EXPECT_EQ(state->pulse(), 0.0);
}

TEST_F(Recorder, AStopKeepsTheTakeWithItsSizeAndTheInterruptionNotice) {
  QTemporaryDir folder;
  const std::string path = folder.filePath(QStringLiteral("prise.mp4")).toStdString();
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The size has to come from the disk, since the plugin's answer carries no byte count. The file
  // therefore exists for real, with a length unlikely to appear by chance.
  file.write(QByteArray(1234, 'x'));
  file.close();
  EncodableMap result = take(path);
  // An interruption can also arrive inside the answer to a normal stop. The take is kept all the
  // same, and the message becomes the notice.
  result.Set("interruptionCode", "disk_full");
  result.Set("interruptionMessage", "Le disque est plein.");
  plugin.answer("stopRecording", result);
  make();
  startTake();
  finish(state->toggleRecording());
  ASSERT_TRUE(state->take().has_value());
  EXPECT_EQ(state->takeBytes(), 1234);
  EXPECT_EQ(state->notice(), QStringLiteral("Le disque est plein."));
  EXPECT_FALSE(state->state().isRecording);
}

struct StartFailureCase {
  const char* name;
  const char* code;
  bool permitted;
  bool audioEnabled;
};
void PrintTo(const StartFailureCase& c, std::ostream* out) { *out << c.name; }

class StartFailure : public Recorder, public ::testing::WithParamInterface<StartFailureCase> {};

// Two codes change more than the error. "permission_denied" brings the permission gate back, and
// "microphone_permission_denied" turns the sound off but leaves the gate open. Another code, such
// as "already_recording", leaves both as they were. In each case no countdown may remain and the
// state must accept a new start.
TEST_P(StartFailure, ShowsTheErrorAndChangesNoTake) {
  plugin.fail("startRecording", GetParam().code, "Refusé.");
  make();
  finish(state->setAudioEnabled(true));
  finish(state->toggleRecording());
  EXPECT_EQ(state->error(), QStringLiteral("Refusé."));
  EXPECT_EQ(state->permitted(), GetParam().permitted);
  EXPECT_EQ(state->audioEnabled(), GetParam().audioEnabled);
  EXPECT_FALSE(state->countdownLeft().has_value());
  EXPECT_FALSE(state->busy());
  EXPECT_FALSE(state->take().has_value());
}

INSTANTIATE_TEST_SUITE_P(Cases, StartFailure,
                         ::testing::Values(StartFailureCase{"capture_refused", "permission_denied", false, true},
                                           StartFailureCase{"microphone_refused", "microphone_permission_denied", true,
                                                            false},
                                           StartFailureCase{"other", "already_recording", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Recorder, TheShortcutIsIgnoredBehindTheGateAndDuringAnExport) {
  plugin.answer("hasPermission", false);
  make();
  events.send(EncodableMap{{"event", "toggleRequested"}});
  // Nothing is meant to happen, so there is no condition to wait for; settle() gives a wrongly
  // accepted shortcut the time to show up in the count.
  settle();
  EXPECT_EQ(count("startRecording"), 0u);

  plugin.answer("hasPermission", true);
  // Start-up can be run again on the same state. It reads the new permission and lifts the gate,
  // after which the same event starts a take.
  finish(state->bootstrap());
  state->setCountdownSeconds(0);
  events.send(EncodableMap{{"event", "toggleRequested"}});
  ASSERT_TRUE(spinUntil([&] { return count("startRecording") == 1 && !state->busy(); }));

  events.send(recordingState());
  settle();
  state->preview().attach(7);
  finish(state->toggleRecording());
  ASSERT_TRUE(spinUntil([&] { return state->preview().isReady(); }));
  // A held method gets no answer until the test gives one through `held`, which keeps the export
  // running. The export's task is not awaited for that reason: it could not end yet.
  plugin.hold("exportTake");
  state->exportTake();
  ASSERT_TRUE(spinUntil([&] { return plugin.held != nullptr; }));
  EXPECT_FALSE(state->canToggleRecording());
  events.send(EncodableMap{{"event", "toggleRequested"}});
  settle();
  EXPECT_EQ(count("startRecording"), 1u);
  // The one stop is the toggle made before the export. The shortcut during the export has added
  // neither a start nor a stop.
  EXPECT_EQ(count("stopRecording"), 1u);
  plugin.held->Error("export_cancelled", "");
  ASSERT_TRUE(spinUntil([&] { return !state->exporting(); }));
}

struct ConfirmCase {
  const char* name;
  bool edited;
  bool exported;
  bool answer;
  // Expected only for edits that no export has saved. In "edited_and_exported" the scripted answer
  // is a refusal and the take still starts, so the question cannot have been asked unseen.
  bool asks;
  bool starts;
};
void PrintTo(const ConfirmCase& c, std::ostream* out) { *out << c.name; }

class NewTake : public Recorder, public ::testing::WithParamInterface<ConfirmCase> {};

TEST_P(NewTake, AsksOnlyWhenUnexportedEditsWouldBeLost) {
  make();
  reviewTake();
  if (GetParam().edited) finish(state->preview().addCut(s(10), s(20)));
  if (GetParam().exported) finish(state->exportTake());
  ASSERT_EQ(state->exported().has_value(), GetParam().exported);
  questions->answer = GetParam().answer;
  // reviewTake() has already started one take, so only the difference counts.
  const size_t before = count("startRecording");
  finish(state->toggleRecording());
  // Fatal, because the checks below read the first question and would go out of bounds in an empty
  // list.
  ASSERT_EQ(questions->asked.size(), GetParam().asks ? 1u : 0u);
  if (GetParam().asks) {
    EXPECT_EQ(questions->asked[0].title, QStringLiteral("Abandonner le montage ?"));
    EXPECT_EQ(questions->asked[0].acceptLabel, QStringLiteral("Nouvelle prise"));
  }
  EXPECT_EQ(count("startRecording") - before, GetParam().starts ? 1u : 0u);
  // A take that starts removes the one under review; a refused question keeps it, with its edits.
  EXPECT_EQ(state->take().has_value(), !GetParam().starts);
}

INSTANTIATE_TEST_SUITE_P(Cases, NewTake,
                         ::testing::Values(ConfirmCase{"unedited", false, false, false, false, true},
                                           ConfirmCase{"edited_kept", true, false, false, true, false},
                                           ConfirmCase{"edited_dropped", true, false, true, true, true},
                                           ConfirmCase{"edited_and_exported", true, true, false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SalvageCase {
  const char* name;
  int takes;
  std::optional<QString> notice;
};
void PrintTo(const SalvageCase& c, std::ostream* out) { *out << c.name; }

class Salvaged : public Recorder, public ::testing::WithParamInterface<SalvageCase> {};

// With one salvaged take the plugin's own message becomes the notice. With two, the state writes a
// sentence with the count instead, and "/v/prise-2.mp4", the last in the list, goes under review.
TEST_P(Salvaged, PutsTheLastTakeUnderReviewWithItsNotice) {
  EncodableList list;
  for (int index = 1; index <= GetParam().takes; ++index) {
    EncodableMap salvaged = take("/v/prise-" + std::to_string(index) + ".mp4");
    salvaged.Set("recovered", true);
    salvaged.Set("interruptionMessage", "Prise " + std::to_string(index) + " récupérée.");
    list.emplace_back(salvaged);
  }
  plugin.answer("recoverPending", list);
  make();
  EXPECT_EQ(state->notice(), GetParam().notice);
  ASSERT_TRUE(state->take().has_value());
  EXPECT_EQ(state->take()->videoPath, QStringLiteral("/v/prise-%1.mp4").arg(GetParam().takes));
  EXPECT_TRUE(state->take()->recovered);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Salvaged,
    ::testing::Values(SalvageCase{"one", 1, QStringLiteral("Prise 1 récupérée.")},
                      SalvageCase{"two", 2,
                                  QStringLiteral("2 prises interrompues ont été récupérées et sont lisibles dans votre "
                                                 "dossier Orvane.")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Recorder, NoSalvagedTakeAndAFailingRecoveryLeaveTheIdleState) {
  // The fixture already answers with an empty list, so this scripts the failure. It must stay
  // silent and must not keep the loading from ending, which make() waits for.
  plugin.fail("recoverPending", "boom", "Échec.");
  make();
  EXPECT_FALSE(state->take().has_value());
  EXPECT_FALSE(state->notice().has_value());
  EXPECT_FALSE(state->error().has_value());
}

// A retake reaches the state in two ways: as the answer to its own call, here 12.0, and as an
// event from the plugin, here 20.0. Each adds one. The settle() after the call gives a second
// count of the same retake time to show.
TEST_F(Recorder, EachRetakeIsCountedOnce) {
  plugin.answer("markRetake", 12.0);
  make();
  startTake();
  finish(state->markRetake());
  settle();
  EXPECT_EQ(state->retakeCount(), 1);
  events.send(EncodableMap{{"event", "retakeMarked"}, {"seconds", 20.0}});
  ASSERT_TRUE(spinUntil([&] { return state->retakeCount() == 2; }));

  plugin.fail("markRetake", "not_recording", "Aucun enregistrement en cours.");
  // A mark that fails adds nothing to the count and shows no error.
  finish(state->markRetake());
  EXPECT_EQ(state->retakeCount(), 2);
  EXPECT_FALSE(state->error().has_value());
}

struct InterruptionCase {
  const char* name;
  bool withTake;
};
void PrintTo(const InterruptionCase& c, std::ostream* out) { *out << c.name; }

class Interruption : public Recorder, public ::testing::WithParamInterface<InterruptionCase> {};

// The message is the notice in both cases. It is an error as well only when the interruption
// brings no take, since then nothing was saved.
TEST_P(Interruption, EndsTheTakeWithTheMessage) {
  make();
  startTake();
  const QString message = QStringLiteral("L'écran enregistré a disparu.");
  events.send(interrupted(message.toStdString(),
                          GetParam().withTake ? std::optional(take("/v/sauvée.mp4", 12.0)) : std::nullopt));
  ASSERT_TRUE(spinUntil([&] { return !state->state().isRecording; }));
  EXPECT_EQ(state->notice(), message);
  EXPECT_EQ(state->error(), GetParam().withTake ? std::nullopt : std::optional(message));
  EXPECT_EQ(state->take().has_value(), GetParam().withTake);
  EXPECT_EQ(state->pulse(), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Interruption,
                         ::testing::Values(InterruptionCase{"with_take", true},
                                           InterruptionCase{"without_take", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The interruption delivers its take while the stop still waits for an answer. The stop then fails
// with "not_recording", which is true but of no use to the user, so the failure is dropped and the
// saved take and its notice remain. The second half shows that the code alone is not enough to
// hide the error.
TEST_F(Recorder, AStopThatRacesAnInterruptionShowsTheInterruption) {
  make();
  startTake();
  plugin.hold("stopRecording");
  state->toggleRecording();
  ASSERT_TRUE(spinUntil([&] { return plugin.held != nullptr; }));
  events.send(interrupted("Le micro a été débranché.", take("/v/sauvée.mp4", 8.0)));
  ASSERT_TRUE(spinUntil([&] { return state->take().has_value(); }));
  plugin.held->Error("not_recording", "Aucun enregistrement en cours.");
  ASSERT_TRUE(spinUntil([&] { return !state->busy(); }));
  EXPECT_FALSE(state->error().has_value());
  EXPECT_EQ(state->notice(), QStringLiteral("Le micro a été débranché."));
  EXPECT_EQ(state->take()->videoPath, QStringLiteral("/v/sauvée.mp4"));

  // Without an interruption the same failure is shown.
  startTake();
  plugin.fail("stopRecording", "not_recording", "Aucun enregistrement en cours.");
  finish(state->toggleRecording());
  EXPECT_EQ(state->error(), QStringLiteral("Aucun enregistrement en cours."));
}

// The first video has no sidecar on disk, so it gets the notice about imported videos. Its length
// is 60 seconds, from the player's answer to "load", and not the 30 that the plugin gave.
TEST_F(Recorder, AnOpenedVideoIsReviewedWithItsNotice) {
  make();
  state->preview().attach(7);
  plugin.answer("openVideoFile", take("/v/ancienne.mp4", 30.0));
  finish(state->openExistingVideo());
  ASSERT_TRUE(state->take().has_value());
  EXPECT_EQ(state->notice(), RecorderScreenState::kImportedNotice);
  EXPECT_FALSE(state->takeHasCursorTrack());
  EXPECT_EQ(state->preview().duration(), s(60));
  EXPECT_EQ(player.last("load")->arguments(), EncodableValue("/v/ancienne.mp4"));

  // An Orvane take beside its sidecar has its cursor path: no notice.
  QTemporaryDir folder;
  const std::string video = folder.filePath(QStringLiteral("prise.mp4")).toStdString();
  // An empty file is enough, so what counts here is that the sidecar exists beside the video, not
  // what it contains.
  QFile sidecar(QString::fromStdString(video + ".orvane.json"));
  ASSERT_TRUE(sidecar.open(QIODevice::WriteOnly));
  sidecar.close();
  finish(state->dismissTake());
  plugin.answer("openVideoFile", take(video, 30.0));
  finish(state->openExistingVideo());
  ASSERT_TRUE(state->take().has_value());
  EXPECT_FALSE(state->notice().has_value());
  EXPECT_TRUE(state->takeHasCursorTrack());

  // A null answer stands for no file chosen. The earlier take is dismissed first, so that an empty
  // take afterwards shows that nothing was opened.
  plugin.answer("openVideoFile", EncodableValue());
  finish(state->dismissTake());
  finish(state->openExistingVideo());
  EXPECT_FALSE(state->take().has_value());
}

// An empty message gives the state's own text here, where the device lists show the error's code
// instead. A message from the plugin is shown as it is.
TEST_F(Recorder, RevealShowsThePluginsMessageOrItsOwn) {
  make();
  plugin.fail("revealInFinder", "bad_args", "");
  finish(state->reveal(QStringLiteral("/v/x.mp4")));
  EXPECT_EQ(state->error(), RecorderScreenState::kRevealMissing);
  plugin.fail("revealDiagnostics", "no_diagnostics", "Aucun diagnostic n'a encore été écrit.");
  finish(state->revealDiagnostics());
  EXPECT_EQ(state->error(), QStringLiteral("Aucun diagnostic n'a encore été écrit."));
}

// Behind the gate, coming back runs the permission check again, since the user may have granted it
// meanwhile. Once permitted, it lists the devices and leaves the permission alone, as the
// unchanged count shows.
TEST_F(Recorder, ReturningToTheForegroundListsAgain) {
  plugin.answer("hasPermission", false);
  make();
  const size_t permissions = count("hasPermission");
  state->didChangeAppLifecycleState(Qt::ApplicationInactive);
  state->didChangeAppLifecycleState(Qt::ApplicationActive);
  ASSERT_TRUE(spinUntil([&] { return count("hasPermission") == permissions + 1 && !state->loading(); }));

  plugin.answer("hasPermission", true);
  finish(state->bootstrap());
  const size_t permissionsAfter = count("hasPermission");
  const size_t lists = count("listDisplays");
  state->didChangeAppLifecycleState(Qt::ApplicationActive);
  ASSERT_TRUE(spinUntil([&] { return count("listDisplays") == lists + 1; }));
  EXPECT_EQ(count("hasPermission"), permissionsAfter);
}

// --- Quitting.

TEST_F(Recorder, QuittingWhileIdleAsksNothing) {
  make();
  EXPECT_TRUE(finish(state->didRequestAppExit()));
  EXPECT_TRUE(questions->asked.empty());
}

// The state watches the window that holds its screen. Refusing leaves the window open and the take
// running. Accepting stops the take, and the window closes only after the plugin has handed the
// take over.
TEST_F(Recorder, ClosingTheWindowDuringATakeAsksAndStopsTheTakeFirst) {
  QWidget window;
  auto* screen = new QWidget(&window);
  window.show();
  make(screen);
  startTake();

  questions->answer = false;
  // The close is turned down while the question is dealt with. After a yes the state closes the
  // window itself, which is why one call to close() in each half is enough.
  window.close();
  settle();
  ASSERT_EQ(questions->asked.size(), 1u);
  EXPECT_EQ(questions->asked[0].title, QStringLiteral("Quitter Orvane ?"));
  EXPECT_EQ(questions->asked[0].text,
            QStringLiteral("Un enregistrement est en cours. Il sera arrêté et la prise sera enregistrée."));
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(count("stopRecording"), 0u);
  EXPECT_TRUE(state->recording());

  questions->answer = true;
  plugin.hold("stopRecording");
  window.close();
  ASSERT_TRUE(spinUntil([&] { return plugin.held != nullptr; }));
  EXPECT_TRUE(window.isVisible());  // not before the take is kept
  plugin.held->Success(take("/v/prise.mp4"));
  ASSERT_TRUE(spinUntil([&] { return !window.isVisible(); }));
  EXPECT_TRUE(state->take().has_value());
}

TEST_F(Recorder, QuittingDuringAnExportCancelsItAndWaitsForItsEnd) {
  make();
  reviewTake();
  plugin.hold("exportTake");
  state->exportTake();
  ASSERT_TRUE(spinUntil([&] { return plugin.held != nullptr; }));
  // Takes the answer out of the plugin, so the test decides when the export ends while other calls
  // such as "cancelExport" go through.
  auto exportAnswer = std::move(plugin.held);

  questions->answer = true;
  // Not awaited: the exit cannot finish before the export's answer, which this same test gives
  // further down.
  Running<bool> exit(state->didRequestAppExit());
  ASSERT_TRUE(spinUntil([&] { return count("cancelExport") == 1; }));
  // The cancel request has been sent by now. Settling gives the exit the time to end too early,
  // which the next check would catch.
  settle();
  EXPECT_FALSE(exit.done());
  EXPECT_EQ(questions->asked.at(0).text, QStringLiteral("Un export est en cours. Il sera annulé."));
  exportAnswer->Error("export_cancelled", "Export annulé.");
  ASSERT_TRUE(spinUntil([&] { return exit.done(); }));
  EXPECT_TRUE(**exit.result);
  EXPECT_FALSE(state->error().has_value());
}

TEST_F(Recorder, StayingDuringAnExportLetsItRun) {
  make();
  reviewTake();
  plugin.hold("exportTake");
  state->exportTake();
  ASSERT_TRUE(spinUntil([&] { return plugin.held != nullptr; }));
  questions->answer = false;
  EXPECT_FALSE(finish(state->didRequestAppExit()));
  EXPECT_EQ(count("cancelExport"), 0u);
  EXPECT_TRUE(state->exporting());
  // Lets the held export end before the fixture is taken down.
  plugin.held->Error("export_cancelled", "");
  ASSERT_TRUE(spinUntil([&] { return !state->exporting(); }));
}

// --- Review.

struct ProposalCase {
  const char* name;
  // Seconds, as the plugin reports the leading silence. The marks are also seconds from the start
  // of the take.
  double lead;
  std::vector<double> marks;
  microseconds trimIn;
  QList<OrvaneSegment> cuts;
  microseconds leadIn;  // what the review says it trimmed
};
void PrintTo(const ProposalCase& c, std::ostream* out) { *out << c.name; }

class Proposal : public Recorder, public ::testing::WithParamInterface<ProposalCase> {};

// The silence sets where the take begins, and the last retake mark decides the cut. With 5 seconds
// of silence and marks at 20 and 42, the review starts at 5 and one cut runs from 5 to 42; the
// mark at 20 falls inside it and makes no cut of its own.
TEST_P(Proposal, TrimsTheLeadInAndCutsUpToTheLastRetake) {
  plugin.answer("detectLeadingSilence", GetParam().lead);
  EncodableList list;
  for (double time : GetParam().marks) list.emplace_back(EncodableMap{{"t", time}, {"kind", "retake"}});
  plugin.answer("readMarkers", list);
  make();
  reviewTake();
  ASSERT_TRUE(spinUntil([&] { return player.last("play") != nullptr; }));
  EXPECT_EQ(state->preview().trimIn(), GetParam().trimIn);
  EXPECT_EQ(state->preview().trimOut(), s(60));
  EXPECT_EQ(state->preview().cuts(), GetParam().cuts);
  EXPECT_EQ(state->leadIn(), GetParam().leadIn);
  EXPECT_EQ(player.last("load")->arguments(), EncodableValue("/v/prise.mp4"));
  EXPECT_EQ(std::get<EncodableMap>(plugin.last("detectLeadingSilence")->arguments()),
            (EncodableMap{{"videoPath", "/v/prise.mp4"}, {"metadataPath", "/v/prise.mp4.orvane.json"}}));
  // Loaded once, although every edit notified the state.
  EXPECT_EQ(std::count_if(player.calls.begin(), player.calls.end(),
                          [](const auto& call) { return call.method_name() == "load"; }),
            1);
}

// The limits on a 60-second take: a mark at 75 is brought back to 60, so the cut runs from 5 to
// 60, and a mark at 3 lies before the start at 5 and cuts nothing. A silence of 60 or 70 seconds
// would leave no take at all, so it is ignored and the start stays at 0.
INSTANTIATE_TEST_SUITE_P(Cases, Proposal,
                         ::testing::Values(ProposalCase{"lead_in_only", 5.0, {}, s(5), {}, s(5)},
                                           ProposalCase{"two_retakes", 5.0, {20.0, 42.0}, s(5), {{s(5), s(42)}}, s(5)},
                                           ProposalCase{"mark_after_the_end", 5.0, {20.0, 75.0}, s(5), {{s(5), s(60)}},
                                                        s(5)},
                                           ProposalCase{"mark_inside_the_lead_in", 5.0, {3.0}, s(5), {}, s(5)},
                                           ProposalCase{"no_lead_in", 0.0, {30.0}, s(0), {{s(0), s(30)}}, s(0)},
                                           ProposalCase{"lead_in_past_the_end", 70.0, {}, s(0), {}, s(0)},
                                           ProposalCase{"lead_in_of_the_whole_take", 60.0, {}, s(0), {}, s(0)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Recorder, APreviewNotYetAttachedLoadsOnceItAttaches) {
  make();
  startTake();
  finish(state->toggleRecording());
  ASSERT_TRUE(state->take().has_value());
  EXPECT_FALSE(state->error().has_value());
  EXPECT_EQ(player.last("load"), nullptr);
  // Attaching is what triggers the load here. Until then the take waits without an error and the
  // player receives no "load".
  state->preview().attach(7);
  ASSERT_TRUE(spinUntil([&] { return state->preview().isReady(); }));
  EXPECT_EQ(state->preview().duration(), s(60));
}

// A failed load must not count as done. The state tries again at the preview's next change, which
// is why the player's good answer has no effect until the trim is set.
TEST_F(Recorder, AnUnreadableTakeShowsTheErrorAndIsTriedAgain) {
  player.fail("load", "unreadable", "Cette prise ne peut pas être lue.");
  make();
  state->preview().attach(7);
  startTake();
  finish(state->toggleRecording());
  ASSERT_TRUE(spinUntil([&] { return state->error().has_value(); }));
  EXPECT_EQ(state->error(), QStringLiteral("Cette prise ne peut pas être lue."));
  player.answer("load", 60.0);
  finish(state->preview().setTrim(s(0), s(60)));  // any change of the preview
  ASSERT_TRUE(spinUntil([&] { return state->preview().isReady(); }));
}

// --- Export.

struct ExportCase {
  const char* name;
  const char* failure;  // the plugin's code, or none for a success
  const char* message;
  std::optional<QString> error;
  bool exported;
};
void PrintTo(const ExportCase& c, std::ostream* out) { *out << c.name; }

class Export : public Recorder, public ::testing::WithParamInterface<ExportCase> {};

// Cutting 10 to 20 out of a 60-second take leaves two segments, 0 to 10 and 20 to 60, and these
// are what the plugin receives. The output path is sent as null. The preview is paused, and a
// second export is refused while this one runs.
TEST_P(Export, ReportsProgressAndEndsUsable) {
  make();
  reviewTake();
  finish(state->preview().addCut(s(10), s(20)));
  plugin.hold("exportTake");
  state->exportTake();
  ASSERT_TRUE(spinUntil([&] { return plugin.held != nullptr; }));
  EXPECT_TRUE(state->exporting());
  EXPECT_FALSE(state->canExport());
  EXPECT_NE(player.last("pause"), nullptr);
  const auto& arguments = std::get<EncodableMap>(plugin.last("exportTake")->arguments());
  EXPECT_EQ(*arguments.Find("videoPath"), EncodableValue("/v/prise.mp4"));
  EXPECT_EQ(*arguments.Find("segments"),
            EncodableValue(EncodableList{OrvaneSegment{s(0), s(10)}.toMap(), OrvaneSegment{s(20), s(60)}.toMap()}));
  EXPECT_EQ(*arguments.Find("outputPath"), EncodableValue());

  events.send(EncodableMap{{"event", "exportProgress"}, {"fraction", 0.4}});
  ASSERT_TRUE(spinUntil([&] { return state->exportProgress() == 0.4; }));

  // Moving the answer out also empties `held`. The wait for the second export relies on this: a
  // leftover pointer would satisfy it before the new call was made.
  const auto answer = std::move(plugin.held);
  if (GetParam().failure == nullptr) {
    answer->Success(
        EncodableMap{{"videoPath", "/v/export.mp4"}, {"durationSeconds", 50.0}, {"width", 1920}, {"height", 1080}});
  } else {
    answer->Error(GetParam().failure, GetParam().message);
  }
  ASSERT_TRUE(spinUntil([&] { return !state->exporting(); }));
  EXPECT_EQ(state->error(), GetParam().error);
  EXPECT_EQ(state->exported().has_value(), GetParam().exported);

  // Progress after the export reaches nothing; the next export starts from 0.
  events.send(EncodableMap{{"event", "exportProgress"}, {"fraction", 0.9}});
  settle();
  // The last value stays after the export has ended. Late progress does not change it, and the
  // next export sets it back to 0 as well as clearing the earlier result.
  EXPECT_EQ(state->exportProgress(), 0.4);
  plugin.hold("exportTake");
  state->exportTake();
  ASSERT_TRUE(spinUntil([&] { return plugin.held != nullptr; }));
  EXPECT_EQ(state->exportProgress(), 0.0);
  EXPECT_FALSE(state->exported().has_value());
  plugin.held->Error("export_cancelled", "");
  ASSERT_TRUE(spinUntil([&] { return !state->exporting(); }));
}

// A cancelled export is not an error, even when the plugin sends a message with it. Any other
// failure here shows its message, or its code when the message is empty.
INSTANTIATE_TEST_SUITE_P(Cases, Export,
                         ::testing::Values(ExportCase{"success", nullptr, nullptr, std::nullopt, true},
                                           ExportCase{"cancelled", "export_cancelled", "Export annulé.", std::nullopt,
                                                      false},
                                           ExportCase{"failed", "master_not_found", "La prise est introuvable.",
                                                      QStringLiteral("La prise est introuvable."), false},
                                           ExportCase{"failed_without_message", "encoder_failed", "",
                                                      QStringLiteral("encoder_failed"), false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Recorder, CancelAsksThePluginToStopTheExport) {
  make();
  reviewTake();
  plugin.hold("exportTake");
  state->exportTake();
  ASSERT_TRUE(spinUntil([&] { return plugin.held != nullptr; }));
  auto answer = std::move(plugin.held);
  // The cancel call returns while the export is still running; the export itself ends only with
  // its own answer.
  finish(state->cancelExport());
  EXPECT_EQ(count("cancelExport"), 1u);
  answer->Error("export_cancelled", "");
  ASSERT_TRUE(spinUntil([&] { return !state->exporting(); }));
  EXPECT_FALSE(state->error().has_value());
}

// An untouched take is sent as an empty list of segments, meaning the whole of it. A take cut from
// 0 to 60 also has no segments left, so without this refusal it would look to the plugin like a
// full export.
TEST_F(Recorder, ATakeWithNothingKeptIsNotExported) {
  make();
  reviewTake();
  finish(state->preview().addCut(s(0), s(60)));
  EXPECT_TRUE(state->nothingKept());
  EXPECT_FALSE(state->canExport());
  finish(state->exportTake());
  EXPECT_EQ(state->error(), RecorderScreenState::kNothingKept);
  EXPECT_EQ(count("exportTake"), 0u);
  EXPECT_FALSE(state->exporting());

  // The whole untouched take exports as it is.
  finish(state->preview().clearCuts());
  EXPECT_TRUE(state->canExport());
  finish(state->exportTake());
  EXPECT_EQ(*std::get<EncodableMap>(plugin.last("exportTake")->arguments()).Find("segments"),
            EncodableValue(EncodableList{}));
  EXPECT_TRUE(state->exported().has_value());
  // Comes from what the preview keeps, 60 seconds, and not from the 55 in the plugin's answer.
  EXPECT_EQ(state->exportDuration(), s(60));
}

struct MusicCase {
  const char* name;
  EncodableValue picked;
  QString musicName;
};
void PrintTo(const MusicCase& c, std::ostream* out) { *out << c.name; }

class Music : public Recorder, public ::testing::WithParamInterface<MusicCase> {};

TEST_P(Music, AnOwnFileFillsTheMusicFields) {
  plugin.answer("pickMusicFile", GetParam().picked);
  plugin.answer("audioFileDuration", 93.5);
  make();
  // A value left from an earlier piece of music. A new file must reset it to 0, whereas a
  // cancelled choice must leave it at 4.
  state->exportChoices().musicTrimStart = s(4);
  finish(state->pickMusic());
  const ExportChoices& settings = state->exportChoices();
  if (GetParam().picked.IsNull()) {
    EXPECT_FALSE(settings.musicPath.has_value());
    EXPECT_EQ(settings.musicTrimStart, s(4));
    EXPECT_EQ(count("audioFileDuration"), 0u);
    return;
  }
  EXPECT_EQ(settings.musicPath, QString::fromStdString(std::get<std::string>(GetParam().picked)));
  EXPECT_EQ(settings.musicName, GetParam().musicName);
  EXPECT_EQ(settings.musicDuration, s(93.5));
  EXPECT_EQ(settings.musicTrimStart, s(0));
  EXPECT_EQ(settings.musicTrimEnd, s(93.5));
}

// The name is what follows the last separator, of either kind: "C:\Musique\fond.mp3" gives
// "fond.mp3" on this platform too, and a bare name is kept whole.
INSTANTIATE_TEST_SUITE_P(Cases, Music,
                         ::testing::Values(MusicCase{"slashes", "/home/u/Musique/piste.mp3", "piste.mp3"},
                                           MusicCase{"backslashes", "C:\\Musique\\fond.mp3", "fond.mp3"},
                                           MusicCase{"bare_name", "fond.ogg", "fond.ogg"},
                                           MusicCase{"cancelled", EncodableValue(), ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Recorder, AMusicFileThatCannotBeReadShowsTheError) {
  plugin.answer("pickMusicFile", "/m/x.mp3");
  plugin.fail("audioFileDuration", "bad_args", "Chemin invalide.");
  make();
  finish(state->pickMusic());
  EXPECT_EQ(state->error(), QStringLiteral("Chemin invalide."));
  // The path is stored only once the duration is known, so a file that cannot be read leaves no
  // half-filled music choice.
  EXPECT_FALSE(state->exportChoices().musicPath.has_value());
}

// Goes through a retake and an export first, so that the retake count and the export result have
// something to clear. The device list is counted just before leaving, as start-up and the end of
// the take may already have asked for it.
TEST_F(Recorder, LeavingTheReviewClearsTheTakeAndListsTheDevicesAgain) {
  plugin.answer("markRetake", 3.0);
  make();
  state->preview().attach(7);
  startTake();
  finish(state->markRetake());
  finish(state->toggleRecording());
  ASSERT_TRUE(spinUntil([&] { return state->preview().isReady(); }));
  finish(state->exportTake());
  state->exportChoices().quality = OrvaneQuality::maximum;
  const size_t lists = count("listDisplays");

  finish(state->dismissTake());
  EXPECT_FALSE(state->take().has_value());
  EXPECT_FALSE(state->exported().has_value());
  EXPECT_EQ(state->retakeCount(), 0);
  EXPECT_EQ(state->leadIn(), s(0));
  EXPECT_EQ(count("listDisplays"), lists + 1);
  // The export choices carry over to the next take.
  EXPECT_EQ(state->exportChoices().quality, OrvaneQuality::maximum);
}

TEST_F(Recorder, TheExportSettingsPageExportsOnItsAnswer) {
  auto screenPage = std::make_unique<QWidget>();
  QWidget* screen = screenPage.get();
  // The navigator owns the page, and the raw pointer kept beside it is how the state finds its way
  // to the navigator.
  Navigateur navigator(std::move(screenPage));
  make(screen);
  reviewTake();
  finish(state->preview().addCut(s(10), s(20)));

  struct Step {
    std::optional<QVariant> answer;
    // A running total, not the number added by the step: it stays at 0 for the two answers that
    // decline and reaches 1 with the one that accepts.
    size_t exports;
  };
  for (const Step& step : {Step{QVariant(false), 0}, Step{std::nullopt, 0}, Step{QVariant(true), 1}}) {
    // Exporting pauses the player too, so the count is taken afresh in each round and checked
    // before the page is answered.
    const size_t pauses = std::count_if(player.calls.begin(), player.calls.end(),
                                        [](const auto& call) { return call.method_name() == "pause"; });
    state->openExportSettings();
    ASSERT_TRUE(spinUntil([&] { return navigator.profondeur() == 2; }));
    EXPECT_NE(qobject_cast<ExportScreen*>(navigator.pageCourante()), nullptr);
    EXPECT_EQ(std::count_if(player.calls.begin(), player.calls.end(),
                            [](const auto& call) { return call.method_name() == "pause"; }),
              static_cast<long>(pauses + 1));
    navigator.pop(step.answer);
    ASSERT_TRUE(spinUntil([&] { return count("exportTake") == step.exports && !state->exporting(); }));
    // For the two declining steps the wait above is already satisfied when it begins. This gives
    // an unwanted export the time to be sent before the count is checked again.
    settle();
    EXPECT_EQ(count("exportTake"), step.exports);
  }
  // Sixty seconds less the ten that were cut.
  EXPECT_EQ(state->exportDuration(), s(50));

  // The page holds the state's client and settings: it goes with the state.
  state->openExportSettings();
  ASSERT_TRUE(spinUntil([&] { return navigator.profondeur() == 2; }));
  state.reset();
  EXPECT_EQ(navigator.profondeur(), 1);
  // Those popped before, still waiting for their deferred deletion, go with it too.
  EXPECT_TRUE(navigator.findChildren<ExportScreen*>().isEmpty());
  settle();
}

// --- The questions as dialogs.

struct DialogCase {
  const char* name;
  const char* button;  // none: the dialog is closed
  bool answer;
};
void PrintTo(const DialogCase& c, std::ostream* out) { *out << c.name; }

// Needs no plugin and no state: the dialogs are asked for directly, with a plain window as their
// parent.
class Dialog : public ::testing::TestWithParam<DialogCase> {};

TEST_P(Dialog, AnswersTrueOnlyForTheAcceptingButton) {
  QWidget window;
  window.show();
  RecorderDialogAsker asker;
  // Not awaited, because the answer comes from the click or the close that this test makes later.
  Running<bool> asked(asker.ask(&window, RecorderQuestion::quit(false)));
  QDialog* dialog = nullptr;
  // The dialog is looked up by object name and must also be visible, since a click sent before it
  // is shown would not act as a user's click does.
  ASSERT_TRUE(spinUntil([&] {
    dialog = window.findChild<QDialog*>(RecorderDialogAsker::kDialogName);
    return dialog != nullptr && dialog->isVisible();
  }));
  EXPECT_TRUE(dialog->isModal() || dialog->windowModality() != Qt::NonModal);
  EXPECT_EQ(dialog->findChild<QPushButton*>(RecorderDialogAsker::kRefuseName)->text(), QStringLiteral("Rester"));
  EXPECT_EQ(dialog->findChild<QPushButton*>(RecorderDialogAsker::kAcceptName)->text(), QStringLiteral("Quitter"));
  if (GetParam().button != nullptr) {
    // The button names are written out in the cases, so they must keep matching the object names
    // the asker gives its buttons.
    QTest::mouseClick(dialog->findChild<QPushButton*>(QString::fromUtf8(GetParam().button)), Qt::LeftButton);
  } else {
    dialog->close();
  }
  ASSERT_TRUE(spinUntil([&] { return asked.done(); }));
  EXPECT_EQ(**asked.result, GetParam().answer);
  settle();
  // deleteLater() takes effect only when deferred deletions are delivered, which does not happen
  // on its own inside a test body. Delivering them here lets the next line check that the answered
  // dialog is really gone.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(window.findChild<QDialog*>(RecorderDialogAsker::kDialogName), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, Dialog,
                         ::testing::Values(DialogCase{"accept", "recorderQuestionAccept", true},
                                           DialogCase{"refuse", "recorderQuestionRefuse", false},
                                           DialogCase{"closed", nullptr, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The dialog is a child of the window and is destroyed with it, with no button pressed. The
// question must still end, with a no, or the coroutine waiting for it would stay suspended.
TEST(DialogGone, AWindowThatGoesAwayAnswersNo) {
  auto window = std::make_unique<QWidget>();
  window->show();
  RecorderDialogAsker asker;
  Running<bool> asked(asker.ask(window.get(), RecorderQuestion::abandonEdits()));
  ASSERT_TRUE(spinUntil([&] { return window->findChild<QDialog*>(RecorderDialogAsker::kDialogName) != nullptr; }));
  window.reset();
  ASSERT_TRUE(spinUntil([&] { return asked.done(); }));
  EXPECT_FALSE(**asked.result);
}

}  // namespace
