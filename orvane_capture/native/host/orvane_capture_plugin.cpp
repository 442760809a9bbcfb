/*
 * Wires the plugin's parts together and brings their results back to the platform thread. Method
 * calls go to the dispatcher, which reaches the parts through the plugin. The ticker, the export
 * worker, the silence workers and the callbacks of the recorder, hotkey and device watcher do not
 * touch the event sink or a result themselves: they post a task, and the task does it. Hence the
 * sink, export_job_ and the preview map need no lock. On the way down, the sources of tasks are
 * stopped first and the queue is closed after them.
 */
#include "orvane_capture_plugin.h"

#include <chrono>
#include <cmath>

#include "channel_maps.h"
#include <orvane_capture/native/input/media_probes.h>

namespace orvane {

using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodError;

// The callbacks capture `this`, so the parts that hold them must be stopped before the members
// they reach are gone; the destructor sees to that.
OrvaneCapturePlugin::OrvaneCapturePlugin(engine::PluginRegistrar& registrar)
    : registrar_(registrar),
      method_channel_(registrar.messenger(), kCaptureChannel),
      event_channel_(registrar.messenger(), kStateChannel),
      platform_queue_(PlatformQueue::Create(registrar.task_runner())),
      toggle_hotkey_([this] { PostToPlatformThread([this] { EmitStateChannelEvent(BareEventMap("toggleRequested")); }); },
                     'S', 0x4353) {
  method_channel_.SetMethodCallHandler(
      [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
        dispatcher_.HandleMethodCall(call, std::move(result));
      });
  event_channel_.SetStreamHandler({
      .on_listen = [this](const EncodableValue&, std::unique_ptr<engine::EventSink> events)
          -> std::optional<MethodError> {
        event_sink_ = std::move(events);
        // Sent at once, so a new listener knows the current state without waiting for a tick or a
        // change.
        EmitStateChannelEvent(StateEventMap(Snapshot()));
        return std::nullopt;
      },
      .on_cancel = [this](const EncodableValue&) -> std::optional<MethodError> {
        // The ticker goes first, then the sink; events still queued after that find no sink and
        // are dropped.
        StopStateTicker();
        event_sink_.reset();
        return std::nullopt;
      },
  });
  recorder_.SetInterruptionCallback([this](const RecordingTake* kept, const Interruption& interruption) {
    // The take is copied because the posted task runs later, when the pointer handed to this
    // callback may no longer be good.
    std::optional<RecordingTake> take = kept != nullptr ? std::optional<RecordingTake>(*kept) : std::nullopt;
    PostToPlatformThread([this, take, interruption] {
      // Joins the ticker before the event goes out, so no further tick is made for a recording
      // that has ended.
      StopStateTicker();
      EmitStateChannelEvent(InterruptedEventMap(interruption, take ? &*take : nullptr));
    });
  });
  recorder_.SetRetakeCallback([this](double seconds) {
    PostToPlatformThread([this, seconds] { EmitStateChannelEvent(RetakeMarkedEventMap(seconds)); });
  });
  device_watcher_.Start([this] { PostToPlatformThread([this] { EmitStateChannelEvent(BareEventMap("devicesChanged")); }); });
  toggle_hotkey_.Start();
}

// The order matters. Threads are joined while the members they use still exist, and destroying a
// std::thread that is still joinable would end the process. Tasks posted during these steps are
// harmless, as the queue closes before any of them can run.
OrvaneCapturePlugin::~OrvaneCapturePlugin() {
  toggle_hotkey_.Stop();
  StopStateTicker();
  // Asked to stop before the join, which otherwise would wait for the whole export.
  if (export_job_) export_job_->RequestCancel();
  if (export_thread_.joinable()) export_thread_.join();
  previews_.clear();
  music_auditioner_.Stop();
  silence_workers_.JoinAll();
  // The window closes with the plugin: a stopped take's copy under way is left to the next start.
  recorder_.Close();
  device_watcher_.Stop();
  // From here on every posted task is discarded, and those still queued are destroyed unrun.
  platform_queue_->Close();
  event_sink_.reset();
}

void OrvaneCapturePlugin::PostToPlatformThread(PlatformTask task) { platform_queue_->Post(std::move(task)); }

void OrvaneCapturePlugin::EmitStateChannelEvent(const EncodableMap& event) {
  if (event_sink_) event_sink_->Success(event);
}

void OrvaneCapturePlugin::StartExport(const std::string& video_path, const std::string& sidecar_path,
                                      ExportSettings settings, std::unique_ptr<engine::MethodResult> result) {
  // A job is held until FinishExport has run on the platform thread, so it doubles as the busy
  // flag, even in the short time after the worker has ended.
  if (export_job_) {
    result->Error("already_exporting", "Un export est déjà en cours.");
    return;
  }
  // The previous worker has already posted its completion.
  if (export_thread_.joinable()) export_thread_.join();
  export_job_ = std::make_unique<ExportJob>(video_path, sidecar_path, std::move(settings));
  // No real percentage is -1, so the first report gets through even when it is 0.
  last_export_percent_ = -1;
  export_job_->SetProgress([this](double fraction) {
    const int percent = static_cast<int>(std::lround(fraction * 100));
    // Thins out the reports: 0.372 and 0.374 both round to 37, and the second is dropped. The
    // exchange stores the new value and returns the old one in a single step.
    if (last_export_percent_.exchange(percent) == percent) return;
    PostToPlatformThread([this, percent] { EmitStateChannelEvent(ExportProgressEventMap(percent)); });
  });
  // Shared because a PlatformTask is a std::function, which must be copyable, and a lambda holding
  // a unique_ptr is not.
  std::shared_ptr<engine::MethodResult> answer = std::move(result);
  // The raw job pointer stays good for the whole run: the job is released only by FinishExport,
  // which is posted after Run returns, or after the destructor has joined this thread.
  export_thread_ = std::thread([this, job = export_job_.get(), answer] {
    ExportedFile file;
    std::string code;
    std::string message;
    const bool ok = job->Run(file, code, message);
    PostToPlatformThread([this, answer, ok, file, code, message] { FinishExport(answer, ok, file, code, message); });
  });
}

void OrvaneCapturePlugin::FinishExport(std::shared_ptr<engine::MethodResult> result, bool ok, ExportedFile file,
                                       std::string code, std::string message) {
  // Released before the answer, so that an application starting its next export on hearing it is
  // not refused with "already_exporting".
  export_job_.reset();
  if (ok) {
    result->Success(ExportResultMap(file));
  } else {
    result->Error(code.empty() ? "export_failed" : code, message);
  }
}

std::optional<int64_t> OrvaneCapturePlugin::CreatePreview() {
  // The player gets two callbacks: one to run its tasks on the platform thread, one to drop it
  // from the map by texture id, which destroys it.
  auto player = PreviewPlayer::Create(
      registrar_, [this](PreviewPlayer::Task task) { PostToPlatformThread(std::move(task)); },
      [this](int64_t texture_id) { previews_.erase(texture_id); });
  if (!player) return std::nullopt;
  const int64_t texture_id = player->textureId();
  previews_[texture_id] = std::move(player);
  return texture_id;
}

void OrvaneCapturePlugin::CancelExport() {
  if (export_job_) export_job_->RequestCancel();
}

void OrvaneCapturePlugin::StartSilenceWorker(const std::string& video_path,
                                             std::unique_ptr<engine::MethodResult> result) {
  std::shared_ptr<engine::MethodResult> answer = std::move(result);
  silence_workers_.Start([this, video_path, answer] {
    // Runs on the worker, so a long file does not hold up the platform thread; only the answer is
    // posted back.
    const double seconds = DetectLeadingSilence(video_path);
    PostToPlatformThread([answer, seconds] { answer->Success(seconds); });
  });
}

void OrvaneCapturePlugin::StartStateTicker() {
  // Makes a repeated start harmless: assigning to a std::thread that is still joinable would end
  // the process.
  StopStateTicker();
  // Set before the thread starts, or the loop could find it false and return at once.
  ticker_running_ = true;
  ticker_thread_ = std::thread([this] { StateTickerLoop(); });
}

void OrvaneCapturePlugin::StopStateTicker() {
  {
    std::lock_guard lock(ticker_mutex_);
    // Changed under the mutex, so the change cannot fall between the loop's check and its sleep,
    // where the wake-up would be missed. A second stop finds false and returns.
    if (!ticker_running_.exchange(false)) return;
  }
  ticker_wake_.notify_all();
  // Joined with the mutex released, since the loop must take it again before it can leave its
  // wait.
  if (ticker_thread_.joinable()) ticker_thread_.join();
}

void OrvaneCapturePlugin::StateTickerLoop() {
  std::unique_lock lock(ticker_mutex_);
  for (;;) {
    // A stop wakes the sleep at once, so stopping never waits out a whole period.
    ticker_wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return !ticker_running_.load(); });
    if (!ticker_running_) return;
    // Unlocked while the snapshot is taken and posted, so a stop is not held up by it. A stop made
    // meanwhile is seen by the next wait, which checks the flag before sleeping.
    lock.unlock();
    const RecorderSnapshot snapshot = Snapshot();
    PostToPlatformThread([this, snapshot] { EmitStateChannelEvent(StateEventMap(snapshot)); });
    lock.lock();
  }
}

}  // namespace orvane
