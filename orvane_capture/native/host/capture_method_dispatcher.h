/*
 * Declares the object that stands between the capture channel and the plugin. The plugin's channel
 * handler passes a call to HandleMethodCall, and the private members below are the branches, each
 * taking the decoded arguments and ownership of the result. The kMethods table ties a method's
 * name to its branch. The only member state is a reference to the plugin, so work that outlasts a
 * call has to be kept by the plugin and not here.
 */
#pragma once

#include <memory>

#include <engine/method_channel.h>

namespace orvane {

// Only declared here, because the plugin's header includes this one to hold a dispatcher by value;
// including it back would make a circle.
class OrvaneCapturePlugin;

// Answers every call of the capture channel: reads its arguments, hands the work to the part of
// the plugin that does it and gives the answer, exactly once.
class CaptureMethodDispatcher {
 public:
  // Only stores the reference: the plugin passes *this while it is still being constructed, so
  // nothing may be called on it here.
  explicit CaptureMethodDispatcher(OrvaneCapturePlugin& plugin) : plugin_(plugin) {}

  // Takes ownership of `result`, which lets a branch hand it on to a worker and have the answer
  // given after this call has returned.
  void HandleMethodCall(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result);

 private:
  using Result = std::unique_ptr<engine::MethodResult>;
  using Branch = void (CaptureMethodDispatcher::*)(const engine::EncodableValue& arguments, Result result);
  // One row of the table. All branches share one signature so that a single member pointer type
  // can hold any of them; a new branch must keep to it.
  struct Method {
    const char* name;
    Branch branch;
  };
  // Declared without a size, so the number of rows is known only where the table is defined.
  static const Method kMethods[];

  void HasPermission(const engine::EncodableValue& arguments, Result result);
  void OpenPrivacySettings(const engine::EncodableValue& arguments, Result result);
  void ListDisplays(const engine::EncodableValue& arguments, Result result);
  void OpenVideoFile(const engine::EncodableValue& arguments, Result result);
  void InspectMotion(const engine::EncodableValue& arguments, Result result);
  void PickMusicFile(const engine::EncodableValue& arguments, Result result);
  void RevealDiagnostics(const engine::EncodableValue& arguments, Result result);
  void ListAudioSources(const engine::EncodableValue& arguments, Result result);
  void HasMicrophonePermission(const engine::EncodableValue& arguments, Result result);
  void RequestMicrophonePermission(const engine::EncodableValue& arguments, Result result);
  void OpenMicrophoneSettings(const engine::EncodableValue& arguments, Result result);
  void RecoverPending(const engine::EncodableValue& arguments, Result result);
  void PrepareSound(const engine::EncodableValue& arguments, Result result);
  void PrepareVideo(const engine::EncodableValue& arguments, Result result);
  void StartRecording(const engine::EncodableValue& arguments, Result result);
  void StopRecording(const engine::EncodableValue& arguments, Result result);
  void MarkRetake(const engine::EncodableValue& arguments, Result result);
  void Snapshot(const engine::EncodableValue& arguments, Result result);
  void RetakeShortcut(const engine::EncodableValue& arguments, Result result);
  void ExportTake(const engine::EncodableValue& arguments, Result result);
  void EstimateExport(const engine::EncodableValue& arguments, Result result);
  void CancelExport(const engine::EncodableValue& arguments, Result result);
  void PreviewMusic(const engine::EncodableValue& arguments, Result result);
  void ToggleWindowMaximised(const engine::EncodableValue& arguments, Result result);
  void IsWindowMaximised(const engine::EncodableValue& arguments, Result result);
  void AudioFileDuration(const engine::EncodableValue& arguments, Result result);
  void DetectLeadingSilence(const engine::EncodableValue& arguments, Result result);
  void ReadMarkers(const engine::EncodableValue& arguments, Result result);
  void RevealInFinder(const engine::EncodableValue& arguments, Result result);
  void SetMusicPreviewVolume(const engine::EncodableValue& arguments, Result result);
  void StopMusicPreview(const engine::EncodableValue& arguments, Result result);
  void CreatePreview(const engine::EncodableValue& arguments, Result result);

  // Not owned: the plugin holds this dispatcher as a member and so outlives it.
  OrvaneCapturePlugin& plugin_;
};

}  // namespace orvane
