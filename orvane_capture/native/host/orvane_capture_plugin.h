#pragma once

#include <atomic>
#include <map>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <engine/event_channel.h>
#include <engine/method_channel.h>
#include <engine/plugin_registrar.h>
#include <orvane_capture/native/audio/audio_device_watcher.h>
#include "capture_method_dispatcher.h"
#include <orvane_capture/native/export/export_job.h>
#include <orvane_capture/native/input/hotkey_listener.h>
#include <orvane_capture/native/preview/music_auditioner.h>
#include <orvane_capture/native/preview/preview_player.h>
#include "platform_queue.h"
#include <orvane_capture/native/recording/recording_types.h>
#include <orvane_capture/native/recording/take_recorder.h>
#include <orvane_capture/native/recording/worker_threads.h>

namespace orvane {

inline constexpr const char* kCaptureChannel = "app.orvane.capture";
inline constexpr const char* kStateChannel = "app.orvane.capture/state";

// The capture plugin's host object: it owns the plugin's long-lived parts, opens the capture
// channels and is the one place where work done on other threads comes back to the platform thread.
class OrvaneCapturePlugin final : public engine::Plugin {
 public:
  explicit OrvaneCapturePlugin(engine::PluginRegistrar& registrar);
  ~OrvaneCapturePlugin() override;
  OrvaneCapturePlugin(const OrvaneCapturePlugin&) = delete;
  OrvaneCapturePlugin& operator=(const OrvaneCapturePlugin&) = delete;

  // Any thread; the task runs on the platform thread, or never once the plugin is going.
  void PostToPlatformThread(PlatformTask task);
  // Platform thread: sends the map to the state channel's listener, or drops it without one.
  void EmitStateChannelEvent(const engine::EncodableMap& event);
  // Platform thread: one "state" event every 100 ms until stopped.
  void StartStateTicker();
  void StopStateTicker();

  // Platform thread: runs the export on the export worker and answers `result` when it ends;
  // "already_exporting" at once while another export runs.
  void StartExport(const std::string& video_path, const std::string& sidecar_path, ExportSettings settings,
                   std::unique_ptr<engine::MethodResult> result);
  // Platform thread: asks the running export, if any, to stop.
  void CancelExport();
  // Platform thread: a new preview player kept until its channel's "dispose"; its texture id, or
  // none when it cannot start.
  std::optional<int64_t> CreatePreview();
  MusicAuditioner& music() { return music_auditioner_; }
  // Platform thread: answers `result` with the seconds of opening silence found by a worker.
  void StartSilenceWorker(const std::string& video_path, std::unique_ptr<engine::MethodResult> result);

  RecorderSnapshot Snapshot() const { return recorder_.Snapshot(); }
  engine::PluginRegistrar& registrar() { return registrar_; }
  TakeRecorder& recorder() { return recorder_; }

 private:
  void StateTickerLoop();

  engine::PluginRegistrar& registrar_;
  engine::MethodChannel method_channel_;
  engine::EventChannel event_channel_;
  std::unique_ptr<engine::EventSink> event_sink_;

  std::thread ticker_thread_;
  std::atomic<bool> ticker_running_{false};
  std::mutex ticker_mutex_;
  std::condition_variable ticker_wake_;

  std::shared_ptr<PlatformQueue> platform_queue_;
  TakeRecorder recorder_;
  AudioDeviceWatcher device_watcher_;
  HotkeyListener toggle_hotkey_;
  WorkerThreads silence_workers_;

  void FinishExport(std::shared_ptr<engine::MethodResult> result, bool ok, ExportedFile file, std::string code,
                    std::string message);
  std::map<int64_t, std::unique_ptr<PreviewPlayer>> previews_;
  MusicAuditioner music_auditioner_;
  std::unique_ptr<ExportJob> export_job_;  // held from its start until its completion has run
  std::thread export_thread_;
  std::atomic<int> last_export_percent_{-1};
  CaptureMethodDispatcher dispatcher_{*this};
};

}  // namespace orvane
