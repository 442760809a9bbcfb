/*
 * Runs OrvaneCapture against scripted platform channels and checks both directions of the traffic:
 * the arguments it sends and what it makes of answers, errors and events. A call test scripts a
 * method, finishes the returned task on the Qt event loop, then reads the recorded call back from
 * the plugin. An event test has to connect a listener and wait until the platform end has seen the
 * listen before it sends, because ScriptedEvents holds no sink until then. The channels are
 * process-wide state which the fixture installs and uninstalls around each test, so several
 * OrvaneCapture objects can share them.
 */
#include <orvane_capture/orvane_capture.h>

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWidget>

#include <engine/host/application_host.h>
#include "scripted_plugin.h"

namespace capture_testing {
namespace {

using std::chrono::microseconds;

// The base constructor installs the channels before this member is built, and the member is
// destroyed before the base destructor uninstalls them. A capture held by the test therefore has
// channels for its whole life unless the test takes them away itself.
class Capture : public ClientHost {
 protected:
  OrvaneCapture capture;
};

// A call whose answer is none gives its default, or fails where it has none.
struct AbsentCase {
  // Only shown in failure output, through PrintTo; the suite has no name generator, so the test
  // names themselves end in an index.
  const char* name;
  // Must be the channel name of the very method that check calls. It is used both to script the
  // answer and to look the call up afterwards, so a mismatch leaves the lookup null and fails the
  // test.
  const char* method;
  // Holds the call together with its expectation, which hides the result type and lets calls
  // returning bool, lists, durations and optionals share one table.
  std::function<void(OrvaneCapture&)> check;
};
// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const AbsentCase& c, std::ostream* out) { *out << c.name; }

class AbsentAnswers : public Capture, public ::testing::WithParamInterface<AbsentCase> {};

TEST_P(AbsentAnswers, GiveTheDefaultOrFail) {
  // An empty EncodableValue is the none answer. It is scripted explicitly although an unscripted
  // method gets the same, so the case doesn't depend on that fallback.
  plugin.answer(GetParam().method, EncodableValue());
  GetParam().check(capture);
  // Proves that the default came from the plugin's answer and was not produced without asking it.
  EXPECT_NE(plugin.last(GetParam().method), nullptr);
}

// T has to be written out at each use, since it can't be deduced from a lambda through
// std::function. Naming it also lets an expected value be given as plain braces. Both parameters
// are captured by copy because the returned function is stored in the table and runs long after
// this call has ended.
template <typename T>
std::function<void(OrvaneCapture&)> gives(std::function<QCoro::Task<T>(OrvaneCapture&)> call, T expected) {
  return [call, expected](OrvaneCapture& capture) { EXPECT_EQ(finish(call(capture)), expected); };
}

// The counterpart for results with no neutral value. If the call succeeds after all, failureOf
// records a failure and returns the kind noAnswer, so the comparison fails as well.
template <typename T>
std::function<void(OrvaneCapture&)> fails(std::function<QCoro::Task<T>(OrvaneCapture&)> call) {
  return [call](OrvaneCapture& capture) {
    EXPECT_EQ(failureOf(call(capture)).kind(), CaptureError::Kind::malformedAnswer);
  };
}

// The first nine cases have a neutral value to fall back on: false, an empty list, zero, an empty
// string or no value. The last four promise a recording, a path or an export that can't be made
// up, so none has to surface as malformedAnswer. For the two file choices none means a cancelled
// dialog, which is why they return an optional and not an error.
INSTANTIATE_TEST_SUITE_P(
    Calls, AbsentAnswers,
    ::testing::Values(
        AbsentCase{"HasPermission", "hasPermission",
                   gives<bool>([](OrvaneCapture& c) { return c.hasPermission(); }, false)},
        AbsentCase{"ToggleWindow", "toggleWindowMaximised",
                   gives<bool>([](OrvaneCapture& c) { return c.toggleWindowMaximised(); }, false)},
        AbsentCase{"ListDisplays", "listDisplays",
                   gives<QList<OrvaneDisplay>>([](OrvaneCapture& c) { return c.listDisplays(); }, {})},
        AbsentCase{"RecoverPending", "recoverPending",
                   gives<QList<RecordingResult>>([](OrvaneCapture& c) { return c.recoverPending(); }, {})},
        AbsentCase{"MarkRetake", "markRetake",
                   gives<microseconds>([](OrvaneCapture& c) { return c.markRetake(); }, microseconds(0))},
        AbsentCase{"RetakeShortcut", "retakeShortcut",
                   gives<QString>([](OrvaneCapture& c) { return c.retakeShortcut(); }, QString())},
        AbsentCase{
            "CancelledVideoChoice", "openVideoFile",
            gives<std::optional<RecordingResult>>([](OrvaneCapture& c) { return c.openVideoFile(); }, std::nullopt)},
        AbsentCase{"CancelledMusicChoice", "pickMusicFile",
                   gives<std::optional<QString>>([](OrvaneCapture& c) { return c.pickMusicFile(); }, std::nullopt)},
        AbsentCase{
            "AudioFileDuration", "audioFileDuration",
            gives<microseconds>([](OrvaneCapture& c) { return c.audioFileDuration("/m.mp3"); }, microseconds(0))},
        AbsentCase{"StopRecording", "stopRecording",
                   fails<RecordingResult>([](OrvaneCapture& c) { return c.stopRecording(); })},
        AbsentCase{"StartRecording", "startRecording", fails<QString>([](OrvaneCapture& c) {
                     // The arguments have no influence here, as the script answers none whatever
                     // it receives.
                     return c.startRecording(std::nullopt, 60, true, std::nullopt, microseconds(0));
                   })},
        AbsentCase{"RevealDiagnostics", "revealDiagnostics",
                   fails<QString>([](OrvaneCapture& c) { return c.revealDiagnostics(); })},
        AbsentCase{"ExportTake", "exportTake", fails<ExportResult>([](OrvaneCapture& c) {
                     return c.exportTake("/v.mp4", "/v.orvane.json", false, OrvaneQuality::standard, 1.5);
                   })}));

// Tells three failures apart by kind: an error the plugin reported, a method it doesn't implement,
// and an answer of the wrong shape. Only the first carries a code and a message from the plugin.
TEST_F(Capture, PluginErrorsReachTheCallerUnchangedAndStayApartFromTheOtherFailures) {
  // The accented text also checks that the message survives the way from std::string to QString.
  plugin.fail("startRecording", "permission_denied", "Cette session ne permet pas la capture d'écran.");
  const CaptureError refused = failureOf(capture.startRecording(std::nullopt, 60, true, std::nullopt, microseconds(0)));
  EXPECT_EQ(refused.kind(), CaptureError::Kind::plugin);
  EXPECT_EQ(refused.code(), QStringLiteral("permission_denied"));
  EXPECT_EQ(refused.message(), QStringLiteral("Cette session ne permet pas la capture d'écran."));

  // Answers NotImplemented, which is different from leaving the method unscripted: that would be a
  // success with none.
  plugin.refuse("listAudioSources");
  const CaptureError unhandled = failureOf(capture.listAudioSources());
  EXPECT_EQ(unhandled.kind(), CaptureError::Kind::notImplemented);
  EXPECT_TRUE(unhandled.code().isEmpty());

  // One entry that is not a map fails the whole list.
  plugin.answer(
      "listDisplays",
      EncodableList{
          EncodableMap{
              {"id", 1}, {"width", 1920}, {"height", 1080}, {"scaleFactor", 1.0}, {"isMain", true}, {"name", "A"}},
          7});
  // The first entry is complete, so only the 7 can cause the failure. Skipping it would hand the
  // caller a list that looks whole but lacks a display.
  EXPECT_EQ(failureOf(capture.listDisplays()).kind(), CaptureError::Kind::malformedAnswer);

  // A string in place of a bool is neither converted to true nor replaced by the default false,
  // which is kept for none.
  plugin.answer("hasPermission", "yes");
  EXPECT_EQ(failureOf(capture.hasPermission()).kind(), CaptureError::Kind::malformedAnswer);
}

// The later marker comes first on purpose: a client that sorted by time would return 1.25 before
// 4.0 and fail.
TEST_F(Capture, ListsKeepThePluginsOrder) {
  plugin.answer("readMarkers", EncodableList{EncodableMap{{"t", 4.0}, {"kind", "retake"}},
                                             EncodableMap{{"t", 1.25}, {"kind", "retake"}}});
  const auto markers = finish(capture.readMarkers(QStringLiteral("/v/prise.orvane.json")));
  // Times travel as seconds in a double and come out as microseconds, so 4.0 becomes 4'000'000 and
  // 1.25 becomes 1'250'000.
  EXPECT_EQ(markers, (QList<OrvaneMarker>{{microseconds(4'000'000)}, {microseconds(1'250'000)}}));
  // The path is the whole argument here, not an entry of a map.
  EXPECT_EQ(plugin.last("readMarkers")->arguments(), EncodableValue("/v/prise.orvane.json"));
}

TEST_F(Capture, StartRecordingSendsItsSevenKeysInOrder) {
  plugin.answer("startRecording", "/v/Orvane.mp4");
  // Five arguments go in and seven keys come out: excludeSelf and outputPath are filled in by the
  // client. The missing audio source keeps its key with a none value, and the lead-in of 1'500'000
  // microseconds is sent as 1.5 seconds.
  EXPECT_EQ(finish(capture.startRecording(2, 30, false, std::nullopt, microseconds(1'500'000))),
            QStringLiteral("/v/Orvane.mp4"));
  EXPECT_EQ(plugin.last("startRecording")->arguments(), EncodableValue(EncodableMap{{"displayId", 2},
                                                                                    {"fps", 30},
                                                                                    {"captureCursor", false},
                                                                                    {"audioSourceId", EncodableValue()},
                                                                                    {"excludeSelf", true},
                                                                                    {"leadInSeconds", 1.5},
                                                                                    {"outputPath", EncodableValue()}}));
}

// Pins the client's export defaults. Changing one of them changes what callers who pass no options
// get, and must be matched by a change here.
TEST_F(Capture, AnExportWithTheRequiredArgumentsSendsEveryDefault) {
  plugin.answer("exportTake",
                EncodableMap{{"videoPath", "/v/e.mp4"}, {"durationSeconds", 3.0}, {"width", 1280}, {"height", 720}});
  // Only the five required arguments are given, so the zoom of 2.0 and the quality come from the
  // call while values such as the music volume of 0.25 are defaults.
  const ExportResult result =
      finish(capture.exportTake("/v/p.mp4", "/v/p.orvane.json", true, OrvaneQuality::maximum, 2.0));
  EXPECT_EQ(result, (ExportResult{"/v/e.mp4", microseconds(3'000'000), 1280, 720}));
  EXPECT_EQ(plugin.last("exportTake")->arguments(), EncodableValue(EncodableMap{
                                                        {"videoPath", "/v/p.mp4"},
                                                        {"metadataPath", "/v/p.orvane.json"},
                                                        {"format", "native"},
                                                        {"zoom", 2.0},
                                                        {"followCursor", false},
                                                        {"clickEffect", true},
                                                        {"resolution", "native"},
                                                        {"quality", "maximum"},
                                                        {"includeAudio", true},
                                                        {"audioGainDb", 0.0},
                                                        {"denoise", false},
                                                        {"audioStyle", "none"},
                                                        {"segments", EncodableList{}},
                                                        {"musicPath", EncodableValue()},
                                                        {"musicVolume", 0.25},
                                                        {"musicTrimStart", 0.0},
                                                        {"musicTrimEnd", 0.0},
                                                        {"musicLoop", true},
                                                        {"musicFadeIn", 0.8},
                                                        {"musicFadeOut", 1.5},
                                                        {"outputPath", EncodableValue()},
                                                    }));
}

// The estimate takes the same options as an export, so this test sets a few of them away from
// their defaults and checks how each is encoded.
TEST_F(Capture, AnEstimateSendsTheChoicesWithoutAnOutputPath) {
  plugin.answer("estimateExport", EncodableMap{{"width", 1080},
                                               {"height", 1920},
                                               {"videoBitrate", 9'000'000},
                                               {"audioBitrate", 160'000},
                                               {"bytes", int64_t{45'000'000}}});
  // Starts from the defaults; only the five fields set below differ from what a call without
  // options would send.
  OrvaneExportOptions options;
  options.format = OrvaneOutputFormat::vertical;
  options.resolution = OrvaneResolution::hd1080;
  options.audioStyle = OrvaneAudioStyle::voice;
  options.segments = {{microseconds(1'000'000), microseconds(2'000'000)}};
  options.musicPath = QStringLiteral("/m/fond.mp3");
  const auto estimate =
      finish(capture.estimateExport("/v/p.mp4", "/v/p.orvane.json", false, OrvaneQuality::compact, 1.5, options));
  // Megabytes are decimal and the separator is a comma: 45'000'000 bytes divided by 1'000'000
  // gives 45,0.
  EXPECT_EQ(estimate.sizeLabel(), QStringLiteral("45,0 Mo"));
  // The label adds both bitrates: 9'000'000 + 160'000 = 9'160'000 bits per second, which is 9.16
  // and rounds to 9,2. Video alone would read 9,0.
  EXPECT_EQ(estimate.bitrateLabel(), QStringLiteral("9,2 Mbit/s"));

  // Refers into the call recorded by the plugin. Another call would append to that vector and
  // could move its elements, so no further call may be made while this is in use.
  const auto& sent = *plugin.last("estimateExport")->arguments().GetIf<EncodableMap>();
  // As many keys as the full export map above, so the estimate drops none of them.
  EXPECT_EQ(sent.size(), 21u);
  EXPECT_EQ(*sent.Find("format"), EncodableValue("vertical"));
  EXPECT_EQ(*sent.Find("resolution"), EncodableValue("hd1080"));
  EXPECT_EQ(*sent.Find("quality"), EncodableValue("compact"));
  EXPECT_EQ(*sent.Find("audioStyle"), EncodableValue("voice"));
  // Each segment becomes a map of its own in seconds: 1'000'000 to 2'000'000 microseconds is sent
  // as 1.0 to 2.0.
  EXPECT_EQ(*sent.Find("segments"),
            EncodableValue(EncodableList{EncodableMap{{"startSeconds", 1.0}, {"endSeconds", 2.0}}}));
  EXPECT_EQ(*sent.Find("musicPath"), EncodableValue("/m/fond.mp3"));
  // The key is still sent, with none as its value.
  EXPECT_EQ(*sent.Find("outputPath"), EncodableValue());
}

// The methods left unscripted are answered with none, which is enough to finish a task whose
// result isn't used.
TEST_F(Capture, SmallCallsSendTheirArguments) {
  finish(capture.previewMusic(QStringLiteral("/m/fond.mp3")));
  // The volume of 0.75 isn't passed by the test, so this pins the client's default.
  EXPECT_EQ(plugin.last("previewMusic")->arguments(),
            EncodableValue(EncodableMap{{"path", "/m/fond.mp3"}, {"volume", 0.75}}));

  plugin.answer("detectLeadingSilence", 0.4);
  // The answer is in seconds, so 0.4 becomes 400'000 microseconds. The absent metadata path is
  // sent as none under its key.
  EXPECT_EQ(finish(capture.detectLeadingSilence(QStringLiteral("/v/p.mp4"), std::nullopt)), microseconds(400'000));
  EXPECT_EQ(plugin.last("detectLeadingSilence")->arguments(),
            EncodableValue(EncodableMap{{"videoPath", "/v/p.mp4"}, {"metadataPath", EncodableValue()}}));

  finish(capture.revealInFinder(QStringLiteral("/v/p.mp4")));
  EXPECT_EQ(plugin.last("revealInFinder")->arguments(), EncodableValue("/v/p.mp4"));
}

// Only the elapsed time varies, which lets a test recognise each state event by its number.
EncodableMap stateEvent(double elapsed) {
  return {{"event", "state"}, {"isRecording", true}, {"elapsedSeconds", elapsed}};
}

// Connects two listeners to one stream and one to each of three others, then sends the kinds
// interleaved to see that none leaks into another stream.
TEST_F(Capture, EachStreamGetsItsOwnKindAndAllListenersOfOneStreamGetTheSameEvents) {
  std::vector<microseconds> first, second;
  std::vector<double> progress;
  QObject::connect(&capture, &OrvaneCapture::stateStream, [&](const RecordingState& s) { first.push_back(s.elapsed); });
  QObject::connect(&capture, &OrvaneCapture::stateStream,
                   [&](const RecordingState& s) { second.push_back(s.elapsed); });
  QObject::connect(&capture, &OrvaneCapture::exportProgressStream,
                   [&](double fraction) { progress.push_back(fraction); });
  std::vector<microseconds> retakes;
  QObject::connect(&capture, &OrvaneCapture::retakeMarkedStream, [&](microseconds time) { retakes.push_back(time); });
  QSignalSpy toggles(&capture, &OrvaneCapture::toggleRequestedStream);
  // Sending goes through the sink that arrives with the listen, so sending earlier would
  // dereference null. The assertion stops the test in that case.
  ASSERT_TRUE(spinUntil([&] { return events.listening(); }));

  events.send(stateEvent(1.0));
  events.send(EncodableMap{{"event", "exportProgress"}, {"fraction", 0.42}});
  events.send(EncodableMap{{"event", "retakeMarked"}, {"seconds", 2.5}});
  events.send(EncodableMap{{"event", "toggleRequested"}});
  // A kind with no stream of its own must pass without disturbing the events after it.
  events.send(EncodableMap{{"event", "somethingElse"}});
  // Closes the sequence: once the second state event has arrived, the events sent between the two
  // have been handled too, so the checks below need no further waiting.
  events.send(stateEvent(2.0));
  ASSERT_TRUE(spinUntil([&] { return first.size() == 2; }));

  EXPECT_EQ(first, (std::vector<microseconds>{microseconds(1'000'000), microseconds(2'000'000)}));
  EXPECT_EQ(second, first);
  EXPECT_EQ(progress, std::vector<double>{0.42});
  EXPECT_EQ(retakes, std::vector<microseconds>{microseconds(2'500'000)});
  EXPECT_EQ(toggles.size(), 1);
  // Five connections on four streams still make a single listen on the platform's channel.
  EXPECT_EQ(events.listens, 1);
}

// Bad events are reported through streamError under the name of their kind, and the subscription
// must survive them so that the valid event sent last still arrives.
TEST_F(Capture, AMalformedEventIsAnErrorOfItsStreamWhichGoesOn) {
  // The spy counts as a listener of the stream, so it also brings about the subscription awaited
  // below.
  QSignalSpy states(&capture, &OrvaneCapture::stateStream);
  std::vector<std::pair<QString, CaptureError::Kind>> errors;
  QObject::connect(&capture, &OrvaneCapture::streamError,
                   [&](const QString& event, const CaptureError& error) { errors.emplace_back(event, error.kind()); });
  ASSERT_TRUE(spinUntil([&] { return events.listening(); }));

  // Each of the first two events breaks in a different way: a value of the wrong type, then a
  // missing field.
  events.send(EncodableMap{{"event", "state"}, {"isRecording", "oui"}});
  events.send(EncodableMap{{"event", "exportProgress"}});
  // An error of the channel itself belongs to no event kind, so it is expected with an empty name
  // and the kind plugin.
  events.sendError("stream_failed", "Flux perdu.");
  events.send(stateEvent(3.0));
  ASSERT_TRUE(spinUntil([&] { return states.size() == 1; }));

  // Has to be an assertion, because the lines below index into the vector.
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0], std::make_pair(QStringLiteral("state"), CaptureError::Kind::malformedAnswer));
  EXPECT_EQ(errors[1], std::make_pair(QStringLiteral("exportProgress"), CaptureError::Kind::malformedAnswer));
  EXPECT_EQ(errors[2], std::make_pair(QString(), CaptureError::Kind::plugin));
}

// The platform end keeps just one sink, the latest, so a listen per instance would leave the
// earlier ones without events. Sharing one subscription avoids that.
TEST_F(Capture, InstancesShareOneSubscriptionAndEachReceivesEveryEvent) {
  // Held by pointer so that it can be destroyed in the middle of the test, while the other two
  // live on.
  auto editor = std::make_unique<OrvaneCapture>();
  OrvaneCapture render;
  std::vector<const char*> heard;
  QObject::connect(&capture, &OrvaneCapture::interruptionStream,
                   [&](const RecordingInterruption&) { heard.push_back("recorder"); });
  QObject::connect(editor.get(), &OrvaneCapture::interruptionStream,
                   [&](const RecordingInterruption&) { heard.push_back("editor"); });
  ASSERT_TRUE(spinUntil([&] { return events.listening(); }));
  // Subscribing later, as the click-effect render does, must not take the events from the others.
  QObject::connect(&render, &OrvaneCapture::interruptionStream,
                   [&](const RecordingInterruption&) { heard.push_back("render"); });
  // Gives a second listen, if one were sent, time to arrive and be counted before the check.
  settle();

  events.send(EncodableMap{{"event", "interrupted"}, {"code", "disk_full"}, {"message", "Disque plein."}});
  ASSERT_TRUE(spinUntil([&] { return heard.size() == 3; }));
  EXPECT_EQ(events.listens, 1);

  // An instance that goes must drop out of the shared subscription without ending it for the rest.
  editor.reset();
  heard.clear();
  events.send(EncodableMap{{"event", "interrupted"}, {"code", "disk_full"}, {"message", "Disque plein."}});
  ASSERT_TRUE(spinUntil([&] { return heard.size() == 2; }));
  EXPECT_EQ(heard, (std::vector<const char*>{"recorder", "render"}));
}

// Absence can't be waited for, so the loop is first run for a while to let a premature listen show
// up. A connection to any one stream is then enough to start the subscription.
TEST_F(Capture, NoSubscriptionUntilAStreamHasAListener) {
  settle();
  EXPECT_EQ(events.listens, 0);
  QObject::connect(&capture, &OrvaneCapture::deviceChangeStream, [] {});
  EXPECT_TRUE(spinUntil([&] { return events.listens == 1; }));
}

TEST_F(Capture, TheEntrysChannelsGoWithItsRootView) {
  auto root = std::make_unique<QWidget>();
  orvane::engine::ApplicationHost host{&hub.application(), &textures, root.get(), {}};
  // Replaces the channels installed by the fixture and ties them to the life of the root widget.
  CaptureChannels::install(host);
  QObject::connect(&capture, &OrvaneCapture::stateStream, [](const RecordingState&) {});
  ASSERT_TRUE(spinUntil([&] { return events.listening(); }));

  // Destroying the widget is the only step taken here; both pointers must be cleared by it, or
  // later calls would use an engine that may be gone.
  root.reset();
  EXPECT_EQ(CaptureChannels::messenger(), nullptr);
  EXPECT_EQ(CaptureChannels::textures(), nullptr);
  // The scripted plugin is still there and would answer, so this failure comes from the client
  // having no messenger. The fixture's destructor uninstalls once more, which must be harmless
  // when nothing is installed.
  EXPECT_EQ(failureOf(capture.hasPermission()).kind(), CaptureError::Kind::notImplemented);
}

}  // namespace
}  // namespace capture_testing
