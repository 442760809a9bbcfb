/*
 * Calls the plugin's methods by name through the fixture and checks what comes back: a value, an
 * error with its code and message, or not implemented. Calls whose answer is fixed are rows of one
 * table, run by a single parameterised test. The others need something prepared first: a changed
 * DISPLAY, a window state that carries over from call to call, or a take's sidecar written to disk
 * by WithSidecar.
 */
#include <cstdlib>
#include <filesystem>

#include <orvane_capture/native/foundation/take_metadata.h>
#include "capture_fixture.h"

namespace orvane {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodResponse;
using testing::CapturePluginTest;

struct AnswerCase {
  const char* name;
  const char* method;
  // An empty initialiser here is a null value, which stands for a call without arguments.
  EncodableValue arguments;
  MethodResponse::Kind kind;
  EncodableValue value;    // for a success
  const char* code = "";   // for an error
  const char* message = "";
};

void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

// The fixture already derives from a GoogleTest class, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class DispatcherAnswers : public CapturePluginTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(DispatcherAnswers, AnswerAsTheProtocolSays) {
  const AnswerCase& c = GetParam();
  const MethodResponse answer = Call(c.method, c.arguments);
  // The kind is settled first because the checks below read the value or the error according to
  // it.
  ASSERT_EQ(answer.kind(), c.kind);
  if (c.kind == MethodResponse::Kind::success) {
    EXPECT_EQ(answer.value(), c.value);
  }
  if (c.kind == MethodResponse::Kind::error) {
    EXPECT_EQ(answer.error().code, c.code);
    EXPECT_EQ(answer.error().message, c.message);
    // Errors carry their code and message only; details stay null.
    EXPECT_TRUE(answer.error().details.IsNull());
  }
}

constexpr auto kSuccess = MethodResponse::Kind::success;
constexpr auto kError = MethodResponse::Kind::error;
constexpr auto kNotImplemented = MethodResponse::Kind::notImplemented;

// The messages are compared word for word, French or English as they are. The shape of the
// arguments matters too: audioFileDuration wants a bare path and refuses a map holding one, while
// detectLeadingSilence wants a map and refuses one that has only metadataPath. readMarkers is the
// lenient one: a number or a missing file gives an empty list, not an error. Method names are case
// sensitive, so "RetakeShortcut" is not implemented although "retakeShortcut" is.
INSTANTIATE_TEST_SUITE_P(
    Methods, DispatcherAnswers,
    ::testing::Values(
        AnswerCase{"retake_shortcut", "retakeShortcut", {}, kSuccess, "Ctrl+Alt+R"},
        AnswerCase{"privacy_settings", "openPrivacySettings", {}, kSuccess, {}},
        AnswerCase{"snapshot_idle", "snapshot", {}, kSuccess,
                   EncodableMap{{"event", "state"},
                                {"isRecording", false},
                                {"elapsedSeconds", 0.0},
                                {"frameCount", int64_t{0}},
                                {"droppedCount", int64_t{0}},
                                {"audioLevel", -1.0}}},
        AnswerCase{"export_without_video", "exportTake", EncodableMap{{"videoPath", ""}}, kError, {}, "bad_args",
                   "videoPath est requis."},
        AnswerCase{"export_with_no_map", "exportTake", "a.mp4", kError, {}, "bad_args", "videoPath est requis."},
        AnswerCase{"estimate_without_video", "estimateExport", EncodableMap{}, kError, {}, "bad_args",
                   "videoPath est requis."},
        AnswerCase{"music_without_path", "previewMusic", EncodableMap{{"volume", 0.5}}, kError, {}, "bad_args",
                   "path est requis."},
        AnswerCase{"duration_of_a_number", "audioFileDuration", 3, kError, {}, "bad_args", "Chemin attendu."},
        AnswerCase{"duration_of_a_map", "audioFileDuration", EncodableMap{{"path", "a.wav"}}, kError, {},
                   "bad_args", "Chemin attendu."},
        AnswerCase{"silence_without_video", "detectLeadingSilence", EncodableMap{{"metadataPath", "x.json"}},
                   kError, {}, "bad_args", "Chemin attendu."},
        AnswerCase{"reveal_a_number", "revealInFinder", 7, kError, {}, "bad_args", "Expected a file path."},
        AnswerCase{"markers_of_a_number", "readMarkers", 4, kSuccess, EncodableList{}},
        AnswerCase{"markers_of_a_missing_file", "readMarkers", "/nonexistent/take.orvane.json", kSuccess,
                   EncodableList{}},
        AnswerCase{"unknown_name", "deleteEverything", {}, kNotImplemented, {}},
        AnswerCase{"name_in_other_case", "RetakeShortcut", {}, kNotImplemented, {}},
        AnswerCase{"name_in_upper_case", "HASPERMISSION", {}, kNotImplemented, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CapturePluginTest, PermissionFollowsTheXSession) {
  const char* display = std::getenv("DISPLAY");
  // Copied, because setenv may invalidate the pointer that getenv returned.
  const std::string saved = display != nullptr ? display : "";
  setenv("DISPLAY", ":9999", 1);  // no server there
  // An unreachable display is an ordinary "false" for both calls, not an error.
  EXPECT_EQ(Call("hasPermission").value(), EncodableValue(false));
  EXPECT_EQ(Call("requestPermission").value(), EncodableValue(false));
  // A variable that was not set is removed again instead of being left empty, so later tests in
  // this process find the environment as it was.
  if (display != nullptr) {
    setenv("DISPLAY", saved.c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

TEST_F(CapturePluginTest, ToggleMaximisesThenRestoresTheWindow) {
  EXPECT_EQ(Call("isWindowMaximised").value(), EncodableValue(false));
  // The toggle answers the state it has just reached, not the one it left, and the host's window
  // must agree with the answer.
  EXPECT_EQ(Call("toggleWindowMaximised").value(), EncodableValue(true));
  EXPECT_TRUE(host.window.IsMaximised());
  EXPECT_EQ(Call("isWindowMaximised").value(), EncodableValue(true));
  EXPECT_EQ(Call("toggleWindowMaximised").value(), EncodableValue(false));
  EXPECT_FALSE(host.window.IsMaximised());
}

// A take's sidecar in a fresh folder.
class WithSidecar : public CapturePluginTest {
 protected:
  WithSidecar() {
    folder_ = std::filesystem::temp_directory_path() / ("orvane-dispatch-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    RemoveAtEnd(folder_);
  }

  // The path is the same on each call, so a second call in one test replaces the first sidecar.
  // The write is checked with EXPECT because ASSERT cannot be used in a function that returns a
  // value.
  std::string Sidecar(double lead_in, std::vector<TakeMarker> markers = {}) {
    TakeMetadata metadata;
    metadata.leadInSeconds = lead_in;
    metadata.markers = std::move(markers);
    const std::string path = (folder_ / "take.orvane.json").string();
    EXPECT_TRUE(WriteTakeMetadata(metadata, path));
    return path;
  }

  std::filesystem::path folder_;
};

TEST_F(WithSidecar, MarkersComeBackInTheirOrder) {
  // Both markers have the same kind, so the times alone show whether the order was kept.
  const std::string path = Sidecar(0, {{3.2, "retake"}, {9.75, "retake"}});
  EXPECT_EQ(Call("readMarkers", path).value(),
            EncodableValue(EncodableList{EncodableMap{{"t", 3.2}, {"kind", "retake"}},
                                         EncodableMap{{"t", 9.75}, {"kind", "retake"}}}));
}

TEST_F(WithSidecar, ALeadInAboveATenthIsAnsweredAtOnce) {
  // 0.11 is above the limit of 0.1, so the value in the sidecar is the answer and the video, which
  // this test never creates, is not needed.
  EXPECT_EQ(Call("detectLeadingSilence", EncodableMap{{"videoPath", "take.mp4"}, {"metadataPath", Sidecar(0.11)}})
                .value(),
            EncodableValue(0.11));
  // 0.1 exactly is not used: the sound is analysed instead, here of a file that does not exist.
  EXPECT_EQ(Call("detectLeadingSilence", EncodableMap{{"videoPath", "/nonexistent/take.mp4"},
                                                      {"metadataPath", Sidecar(0.1)}})
                .value(),
            EncodableValue(0.0));
}

}  // namespace
}  // namespace orvane
