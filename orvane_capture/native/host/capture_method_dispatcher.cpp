/*
 * Answers the calls that arrive on the plugin's method channel. HandleMethodCall finds the name in
 * kMethods and hands the arguments and the reply object to one handler. Handlers reach the
 * recorder, the music player, the exports and the window through `plugin_`. Some answer before
 * they return; others move the reply into a shared pointer, or into the plugin, and it is answered
 * later. Replies to the recorder's callbacks are first posted to the platform thread.
 */
#include "capture_method_dispatcher.h"

#include <cmath>
#include <cstring>

#include <orvane_capture/native/audio/audio_source_list.h>
#include "channel_arguments.h"
#include "channel_maps.h"
#include "orvane_capture_plugin.h"
#include <orvane_capture/native/audio/microphone_consent.h>
#include <orvane_capture/native/foundation/paths.h>
#include <orvane_capture/native/foundation/diagnostics_log.h>
#include <orvane_capture/native/export/export_job.h>
#include <orvane_capture/native/input/media_probes.h>
#include <orvane_capture/native/recording/screen_capture_support.h>
#include <orvane_capture/native/input/shell_dialogs.h>
#include <orvane_capture/native/foundation/take_metadata.h>

namespace orvane {

using engine::EncodableList;
using engine::EncodableValue;

using D = CaptureMethodDispatcher;

// In the order the names are tested; a name that matches none is not implemented.
const D::Method D::kMethods[] = {
    {"hasPermission", &D::HasPermission},
    {"requestPermission", &D::HasPermission},
    {"openPrivacySettings", &D::OpenPrivacySettings},
    {"listDisplays", &D::ListDisplays},
    {"listAudioSources", &D::ListAudioSources},
    {"hasMicrophonePermission", &D::HasMicrophonePermission},
    {"requestMicrophonePermission", &D::RequestMicrophonePermission},
    {"openMicrophoneSettings", &D::OpenMicrophoneSettings},
    {"recoverPending", &D::RecoverPending},
    {"prepareSound", &D::PrepareSound},
    {"prepareVideo", &D::PrepareVideo},
    {"startRecording", &D::StartRecording},
    {"stopRecording", &D::StopRecording},
    {"snapshot", &D::Snapshot},
    {"markRetake", &D::MarkRetake},
    {"retakeShortcut", &D::RetakeShortcut},
    {"exportTake", &D::ExportTake},
    {"estimateExport", &D::EstimateExport},
    {"cancelExport", &D::CancelExport},
    {"openVideoFile", &D::OpenVideoFile},
    {"inspectMotion", &D::InspectMotion},
    {"previewMusic", &D::PreviewMusic},
    {"setMusicPreviewVolume", &D::SetMusicPreviewVolume},
    {"stopMusicPreview", &D::StopMusicPreview},
    {"toggleWindowMaximised", &D::ToggleWindowMaximised},
    {"isWindowMaximised", &D::IsWindowMaximised},
    {"pickMusicFile", &D::PickMusicFile},
    {"audioFileDuration", &D::AudioFileDuration},
    {"detectLeadingSilence", &D::DetectLeadingSilence},
    {"readMarkers", &D::ReadMarkers},
    {"revealInFinder", &D::RevealInFinder},
    {"revealDiagnostics", &D::RevealDiagnostics},
    {"createPreview", &D::CreatePreview},
};

// The names are compared one after another and the first match wins, so a new method needs only a
// row in the table and its handler.
void D::HandleMethodCall(const engine::MethodCall& call, Result result) {
  for (const auto& method : kMethods) {
    if (call.method_name() == method.name) {
      (this->*method.branch)(call.arguments(), std::move(result));
      // `result` has been moved into the handler, so going on to NotImplemented would use a reply
      // that is no longer here.
      return;
    }
  }
  result->NotImplemented();
}

// The table binds requestPermission here too, so asking gives the same answer as checking.
void D::HasPermission(const EncodableValue&, Result result) { result->Success(ScreenCaptureSupported()); }

// There is no privacy page to open for screen capture on X11.
void D::OpenPrivacySettings(const EncodableValue&, Result result) { result->Success(); }

void D::ListDisplays(const EncodableValue&, Result result) {
  // The `orvane::` is needed: inside the class the bare name would find this handler, not the free
  // function. The same holds for the other handlers that share their name with a function.
  result->Success(DisplaysToList(orvane::ListDisplays()));
}

void D::ListAudioSources(const EncodableValue&, Result result) {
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

// Answered from the recorder's worker, which rewrites the recovered takes meanwhile.
void D::RecoverPending(const EncodableValue&, Result result) {
  // A shared pointer can be copied into both the recorder's callback and the task posted from it,
  // so the reply lives until the last of them is gone.
  std::shared_ptr<engine::MethodResult> answer = std::move(result);
  plugin_.recorder().RecoverPendingTakes([this, answer](std::vector<RecordingTake> takes) {
    // The list is moved into the task, because the callback's own `takes` is gone by the time the
    // task runs.
    plugin_.PostToPlatformThread([answer, takes = std::move(takes)] { answer->Success(TakesToList(takes)); });
  });
}

// The sound source of the next take, opened ahead of its start; none lets it go.
void D::PrepareSound(const EncodableValue& arguments, Result result) {
  plugin_.recorder().PrepareSound(ArgumentReader(arguments).TextArgument("audioSourceId"));
  result->Success();
}

// The video encoder of the next take, opened ahead of its start for the display and the rate; a
// rate of 0 lets it go.
void D::PrepareVideo(const EncodableValue& arguments, Result result) {
  const ArgumentReader reader(arguments);
  // A call without `fps` reads as 0 and therefore lets the encoder go.
  plugin_.recorder().PrepareVideo(reader.OptionalIntArgument("displayId"), reader.WholeNumberArgument("fps", 0));
  result->Success();
}

void D::StartRecording(const EncodableValue& arguments, Result result) {
  std::string video_path;
  Interruption error;
  // StartTake reports through its last two arguments: `video_path` is used when it returns true,
  // `error` when it returns false.
  if (!plugin_.recorder().StartTake(ParseStartOptions(arguments), video_path, error)) {
    result->Error(error.code, error.message);
    return;
  }
  // Reached only after the take has started, so a refused start leaves no ticker running.
  // StopRecording is the counterpart.
  plugin_.StartStateTicker();
  result->Success(video_path);
}

// The answer comes once the take's file is finished; its rewrite goes on on the recorder's worker.
void D::StopRecording(const EncodableValue&, Result result) {
  std::shared_ptr<engine::MethodResult> answer = std::move(result);
  plugin_.recorder().StopTake([this, answer](std::optional<RecordingTake> take, const Interruption& error) {
    plugin_.PostToPlatformThread([this, answer, take = std::move(take), error] {
      // No take means that stopping failed, and `error` then says why. On this path no state event
      // is sent from here.
      if (!take) {
        answer->Error(error.code, error.message);
        return;
      }
      // The new state goes out before the reply, both on the platform thread.
      plugin_.EmitStateChannelEvent(StateEventMap(plugin_.Snapshot()));
      answer->Success(TakeToMap(*take));
    });
  });
  // Stands outside the callback, so the ticker is stopped whether the take ends well or with an
  // error. The closing state is sent by the posted task instead.
  plugin_.StopStateTicker();
}

void D::MarkRetake(const EncodableValue&, Result result) {
  // The optional is tested, not the number in it, so a mark at 0 seconds is still a success.
  if (auto seconds = plugin_.recorder().MarkRetake()) {
    result->Success(*seconds);
  } else {
    result->Error("not_recording", "Aucun enregistrement en cours.");
  }
}

void D::Snapshot(const EncodableValue&, Result result) { result->Success(StateEventMap(plugin_.Snapshot())); }

void D::RetakeShortcut(const EncodableValue&, Result result) { result->Success("Ctrl+Alt+R"); }

namespace {

// The take and its sidecar named by an export's arguments; false when the take is missing.
bool ExportPaths(const EncodableValue& arguments, std::string& video, std::string& sidecar) {
  const ArgumentReader reader(arguments);
  video = reader.TextArgument("videoPath");
  sidecar = reader.TextArgument("metadataPath");
  // Without `metadataPath` the sidecar's path is derived from the video's.
  if (sidecar.empty()) sidecar = ReplaceExtension(video, ".orvane.json");
  // Only an empty path fails here; whether the file exists is not looked at.
  return !video.empty();
}

}  // namespace

void D::ExportTake(const EncodableValue& arguments, Result result) {
  std::string video;
  std::string sidecar;
  if (!ExportPaths(arguments, video, sidecar)) {
    result->Error("bad_args", "videoPath est requis.");
    return;
  }
  // The reply goes along with the export, so nothing may be answered here after this call.
  plugin_.StartExport(video, sidecar, ParseExportSettings(arguments, video), std::move(result));
}

void D::EstimateExport(const EncodableValue& arguments, Result result) {
  std::string video;
  std::string sidecar;
  if (!ExportPaths(arguments, video, sidecar)) {
    result->Error("bad_args", "videoPath est requis.");
    return;
  }
  // Unlike ExportTake, this job lives only for the length of the call, and the estimate is worked
  // out before the handler returns.
  ExportJob job(video, sidecar, ParseExportSettings(arguments, video));
  ExportEstimate estimate;
  std::string code;
  std::string message;
  if (job.Estimate(estimate, code, message)) {
    result->Success(EstimateToMap(estimate));
  } else {
    result->Error(code, message);
  }
}

void D::CancelExport(const EncodableValue&, Result result) {
  // The reply says that the request was passed on, not that an export was running.
  plugin_.CancelExport();
  result->Success();
}

void D::PreviewMusic(const EncodableValue& arguments, Result result) {
  const ArgumentReader reader(arguments);
  const std::string path = reader.TextArgument("path");
  if (path.empty()) {
    result->Error("bad_args", "path est requis.");
    return;
  }
  if (!plugin_.music().Play(path, reader.NumberArgument("volume", 0.7))) {
    result->Error("music_unreadable", "Ce fichier audio ne peut pas être lu ici.");
    return;
  }
  result->Success();
}

void D::SetMusicPreviewVolume(const EncodableValue& arguments, Result result) {
  const auto* volume = arguments.GetIf<double>();
  // The argument is a bare number, not a map. When it is no double, or is NaN or infinite, the
  // volume becomes 0.7, the same default as in PreviewMusic.
  plugin_.music().SetVolume(volume != nullptr && std::isfinite(*volume) ? *volume : 0.7);
  result->Success();
}

void D::StopMusicPreview(const EncodableValue&, Result result) {
  plugin_.music().Stop();
  result->Success();
}

void D::CreatePreview(const EncodableValue&, Result result) {
  // As in MarkRetake, the optional decides, so a texture id of 0 would count as a success.
  if (auto texture_id = plugin_.CreatePreview()) {
    result->Success(EncodableValue(*texture_id));
  } else {
    result->Error("preview_failed", "La prévisualisation n'a pas pu démarrer.");
  }
}

void D::ToggleWindowMaximised(const EncodableValue&, Result result) {
  engine::WindowControl& window = plugin_.registrar().window();
  // The answer is the state asked for, worked out before the change; it is not read back from the
  // window.
  const bool maximised = !window.IsMaximised();
  window.SetMaximised(maximised);
  result->Success(maximised);
}

void D::IsWindowMaximised(const EncodableValue&, Result result) {
  result->Success(plugin_.registrar().window().IsMaximised());
}

void D::OpenVideoFile(const EncodableValue&, Result result) {
  // Answered when the dialog closes; the window keeps running meanwhile.
  std::shared_ptr<engine::MethodResult> answer = std::move(result);
  PickVideoFile(plugin_.registrar().shell(), [answer](std::string path) {
    // An empty path means that no file was chosen. That is no error: the reply is a success
    // without a value, as in PickMusicFile.
    if (path.empty()) {
      answer->Success();
      return;
    }
    // The file is probed before the reply, so the caller gets the path together with its facts, or
    // an error when there is no readable video.
    const VideoFacts facts = ProbeVideoFile(path);
    if (!facts.ok) {
      answer->Error("video_unreadable", "Ce fichier ne contient pas de vidéo lisible.");
      return;
    }
    answer->Success(OpenedVideoMap(path, facts));
  });
}

void D::InspectMotion(const EncodableValue& arguments, Result result) {
  const ArgumentReader reader(arguments);
  EncodableList fingerprints;
  for (uint64_t fingerprint :
       FingerprintFrames(reader.TextArgument("videoPath"), reader.WholeNumberArgument("frames", 16))) {
    // The fingerprint is unsigned and is sent as a signed 64-bit number with the same bits: one
    // with all bits set arrives as -1. Comparing two for equality still works, but their order as
    // numbers may differ.
    fingerprints.emplace_back(static_cast<int64_t>(fingerprint));
  }
  result->Success(fingerprints);
}

void D::PickMusicFile(const EncodableValue&, Result result) {
  std::shared_ptr<engine::MethodResult> answer = std::move(result);
  orvane::PickMusicFile(plugin_.registrar().shell(), [answer](std::string path) {
    if (path.empty()) {
      answer->Success();
    } else {
      answer->Success(path);
    }
  });
}

void D::AudioFileDuration(const EncodableValue& arguments, Result result) {
  // The argument is the path itself, not a map with a key, so ArgumentReader is not used.
  const auto* path = arguments.GetIf<std::string>();
  if (path == nullptr) {
    result->Error("bad_args", "Chemin attendu.");
    return;
  }
  result->Success(orvane::AudioFileDuration(*path));
}

void D::DetectLeadingSilence(const EncodableValue& arguments, Result result) {
  const ArgumentReader reader(arguments);
  if (reader.TextArgument("videoPath").empty()) {
    result->Error("bad_args", "Chemin attendu.");
    return;
  }
  // A lead-in recorded in the sidecar spares the sound analysis; none is derived from the video.
  if (const std::string sidecar = reader.TextArgument("metadataPath"); !sidecar.empty()) {
    // A recorded lead-in of 3 is answered at once. With 0, with exactly 0.1 or with a sidecar that
    // cannot be read, the sound is analysed instead.
    if (auto metadata = ReadTakeMetadata(sidecar); metadata && metadata->leadInSeconds > 0.1) {
      result->Success(metadata->leadInSeconds);
      return;
    }
  }
  // The worker takes the reply with it and answers when it is done, so this handler returns
  // without a result.
  plugin_.StartSilenceWorker(reader.TextArgument("videoPath"), std::move(result));
}

void D::ReadMarkers(const EncodableValue& arguments, Result result) {
  const auto* sidecar = arguments.GetIf<std::string>();
  auto metadata = sidecar != nullptr ? ReadTakeMetadata(*sidecar) : std::nullopt;
  // A missing path and an unreadable sidecar both give an empty list rather than an error, so the
  // caller cannot tell them from a take without markers.
  result->Success(metadata ? MarkersToList(metadata->markers) : EncodableList());
}

void D::RevealInFinder(const EncodableValue& arguments, Result result) {
  // Checked before the reply is moved, while an error can still be given through `result`; the
  // dereference below relies on it.
  if (arguments.GetIf<std::string>() == nullptr) {
    result->Error("bad_args", "Expected a file path.");
    return;
  }
  std::shared_ptr<engine::MethodResult> answer = std::move(result);
  RevealInExplorer(plugin_.registrar().shell(), *arguments.GetIf<std::string>(), [answer](bool shown) {
    if (shown) {
      answer->Success();
    } else {
      answer->Error(kRevealFailedCode, kRevealFailedMessage);
    }
  });
}

void D::RevealDiagnostics(const EncodableValue&, Result result) {
  // Without this check there would be no file to show; the caller gets an error code of its own
  // for that case.
  if (!DiagnosticsExist()) {
    result->Error("no_diagnostics", "Aucun diagnostic n'a encore été écrit.");
    return;
  }
  const std::string path = DiagnosticsLogPath();
  std::shared_ptr<engine::MethodResult> answer = std::move(result);
  // `path` is captured by copy because the callback may run after this handler has returned.
  // Unlike RevealInFinder, a success here carries the path, which the caller did not supply.
  RevealInExplorer(plugin_.registrar().shell(), path, [answer, path](bool shown) {
    if (shown) {
      answer->Success(path);
    } else {
      answer->Error(kRevealFailedCode, kRevealFailedMessage);
    }
  });
}

}  // namespace orvane
