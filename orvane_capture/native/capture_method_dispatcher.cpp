/*
 * Answers method calls by looking the name up in a table and running the member function beside
 * it. Each branch takes over the result object and answers it once, with a value, an error or
 * NotImplemented. Several branches only check their arguments before answering NotImplemented, so
 * a caller's mistake is reported as bad_args ahead of the lack of support. The window and the
 * state snapshot are reached through plugin_, the rest through free functions.
 */
#include "orvane_capture/native/capture_method_dispatcher.h"

#include <cstring>

#include "orvane_capture/native/audio_source_list.h"
#include "orvane_capture/native/channel_arguments.h"
#include "orvane_capture/native/channel_maps.h"
#include "orvane_capture/native/orvane_capture_plugin.h"
#include "orvane_capture/native/microphone_consent.h"
#include "orvane_capture/native/paths.h"
#include "orvane_capture/native/screen_capture_support.h"
#include "orvane_capture/native/take_metadata.h"

namespace orvane {

using engine::EncodableList;
using engine::EncodableValue;

using D = CaptureMethodDispatcher;

// In the order the names are tested; a name that matches none is not implemented.
const D::Method D::kMethods[] = {
    {"hasPermission", &D::HasPermission},
    {"requestPermission", &D::HasPermission},
    {"openPrivacySettings", &D::OpenPrivacySettings},
    {"listDisplays", &D::NotYetAvailable},
    {"listAudioSources", &D::ListAudioSources},
    {"hasMicrophonePermission", &D::HasMicrophonePermission},
    {"requestMicrophonePermission", &D::RequestMicrophonePermission},
    {"openMicrophoneSettings", &D::OpenMicrophoneSettings},
    {"recoverPending", &D::NotYetAvailable},
    {"startRecording", &D::StartRecording},
    {"stopRecording", &D::NotYetAvailable},
    {"snapshot", &D::Snapshot},
    {"markRetake", &D::NotYetAvailable},
    {"retakeShortcut", &D::RetakeShortcut},
    {"exportTake", &D::ExportTake},
    {"estimateExport", &D::EstimateExport},
    {"cancelExport", &D::NotYetAvailable},
    {"openVideoFile", &D::NotYetAvailable},
    {"inspectMotion", &D::NotYetAvailable},
    {"previewMusic", &D::PreviewMusic},
    {"setMusicPreviewVolume", &D::NotYetAvailable},
    {"stopMusicPreview", &D::NotYetAvailable},
    {"toggleWindowMaximised", &D::ToggleWindowMaximised},
    {"isWindowMaximised", &D::IsWindowMaximised},
    {"pickMusicFile", &D::NotYetAvailable},
    {"audioFileDuration", &D::AudioFileDuration},
    {"detectLeadingSilence", &D::DetectLeadingSilence},
    {"readMarkers", &D::ReadMarkers},
    {"revealInFinder", &D::RevealInFinder},
    {"revealDiagnostics", &D::NotYetAvailable},
    {"createPreview", &D::NotYetAvailable},
};

// Ownership of the result moves into the branch, so nothing may use it after that call; the return
// keeps the loop from reaching NotImplemented with an empty result.
void D::HandleMethodCall(const engine::MethodCall& call, Result result) {
  for (const auto& method : kMethods) {
    if (call.method_name() == method.name) {
      (this->*method.branch)(call.arguments(), std::move(result));
      return;
    }
  }
  result->NotImplemented();
}

// The caller gets the same answer as for an unknown name; the table entry only records that the
// name is known.
void D::NotYetAvailable(const EncodableValue&, Result result) { result->NotImplemented(); }

// Also serves requestPermission: asking shows no prompt here and reports the same support check.
void D::HasPermission(const EncodableValue&, Result result) { result->Success(ScreenCaptureSupported()); }

// There is no privacy page to open for screen capture on X11.
void D::OpenPrivacySettings(const EncodableValue&, Result result) { result->Success(); }

void D::ListAudioSources(const EncodableValue&, Result result) {
  // The orvane:: prefix is needed because the member of the same name hides the free function
  // inside the class.
  result->Success(AudioSourcesToList(orvane::ListAudioSources()));
}

void D::HasMicrophonePermission(const EncodableValue&, Result result) { result->Success(MicrophonePermitted()); }

void D::RequestMicrophonePermission(const EncodableValue&, Result result) {
  result->Success(RequestMicrophoneAccess());
}

void D::OpenMicrophoneSettings(const EncodableValue&, Result result) {
  orvane::OpenMicrophoneSettings();
  result->Success();
}

void D::StartRecording(const EncodableValue&, Result result) { result->NotImplemented(); }

void D::Snapshot(const EncodableValue&, Result result) { result->Success(StateEventMap(plugin_.Snapshot())); }

void D::RetakeShortcut(const EncodableValue&, Result result) { result->Success("Ctrl+Alt+R"); }

// A missing path is told apart from the missing feature: without videoPath the caller gets
// bad_args, with one NotImplemented.
void D::ExportTake(const EncodableValue& arguments, Result result) {
  if (ArgumentReader(arguments).TextArgument("videoPath").empty()) {
    result->Error("bad_args", "videoPath est requis.");
    return;
  }
  result->NotImplemented();
}

// Shares ExportTake's argument check and its answers, since both calls need the same videoPath.
void D::EstimateExport(const EncodableValue& arguments, Result result) { ExportTake(arguments, std::move(result)); }

void D::PreviewMusic(const EncodableValue& arguments, Result result) {
  if (ArgumentReader(arguments).TextArgument("path").empty()) {
    result->Error("bad_args", "path est requis.");
    return;
  }
  result->NotImplemented();
}

void D::ToggleWindowMaximised(const EncodableValue&, Result result) {
  engine::WindowControl& window = plugin_.registrar().window();
  // The new state is the opposite of the one read now, and the caller is told the state asked for;
  // the window is not read again after the change.
  const bool maximised = !window.IsMaximised();
  window.SetMaximised(maximised);
  result->Success(maximised);
}

void D::IsWindowMaximised(const EncodableValue&, Result result) {
  result->Success(plugin_.registrar().window().IsMaximised());
}

void D::AudioFileDuration(const EncodableValue& arguments, Result result) {
  // The argument is the path itself, not a map with a path in it; GetIf gives null for a value of
  // another type. An empty string passes this check.
  if (arguments.GetIf<std::string>() == nullptr) {
    result->Error("bad_args", "Chemin attendu.");
    return;
  }
  result->NotImplemented();
}

void D::DetectLeadingSilence(const EncodableValue& arguments, Result result) {
  const ArgumentReader reader(arguments);
  if (reader.TextArgument("videoPath").empty()) {
    result->Error("bad_args", "Chemin attendu.");
    return;
  }
  // A lead-in recorded in the sidecar spares the sound analysis; none is derived from the video.
  if (const std::string sidecar = reader.TextArgument("metadataPath"); !sidecar.empty()) {
    // Only a lead-in above 0.1 s is answered: 1.5 is returned as it is, while 0.05 or an
    // unreadable sidecar ends in NotImplemented.
    if (auto metadata = ReadTakeMetadata(sidecar); metadata && metadata->leadInSeconds > 0.1) {
      result->Success(metadata->leadInSeconds);
      return;
    }
  }
  result->NotImplemented();
}

void D::ReadMarkers(const EncodableValue& arguments, Result result) {
  const auto* sidecar = arguments.GetIf<std::string>();
  // An argument that is no string and a sidecar that cannot be read both end as an empty list, so
  // the caller sees no error and cannot tell them from a take without markers.
  auto metadata = sidecar != nullptr ? ReadTakeMetadata(*sidecar) : std::nullopt;
  result->Success(metadata ? MarkersToList(metadata->markers) : EncodableList());
}

void D::RevealInFinder(const EncodableValue& arguments, Result result) {
  if (arguments.GetIf<std::string>() == nullptr) {
    result->Error("bad_args", "Expected a file path.");
    return;
  }
  result->NotImplemented();
}

}  // namespace orvane
