// A take ended by the recorder itself (an interruption and its worker, the recorder's shutdown),
// and the recovery of the takes the journal lists.
#include <utility>

#include <orvane_capture/native/foundation/clock.h>
#include "take_recorder_take.h"

namespace orvane {
namespace {

// What an interruption says of its cause when the take it ended could not be kept.
std::string CauseWithoutTake(const std::string& code) {
  if (code == "disk_full") return "Le disque est plein. L'enregistrement s'est arrêté.";
  if (code == "stream_stopped") return "L'écran enregistré n'est plus disponible.";
  return "L'encodeur s'est arrêté.";
}

}  // namespace

void TakeRecorder::Shutdown() {
  JoinInterruptionWorker();
  if (recording_.exchange(false)) {
    EndSoundWithFramesBefore(NowSeconds() + 1.0 / take_->fps);
    FinalizeTake(true);
  }
  JoinInterruptionWorker();
  rewrites_.Stop();
}

void TakeRecorder::Close() {
  rewrites_.GiveUp();
  Shutdown();
}

void TakeRecorder::JoinInterruptionWorker() {
  std::thread worker;
  {
    std::lock_guard lock(worker_lock_);
    worker = std::move(interruption_worker_);
  }
  if (worker.joinable()) {
    if (worker.get_id() == std::this_thread::get_id()) {
      worker.detach();
    } else {
      worker.join();
    }
  }
}

void TakeRecorder::InterruptTake(const std::string& code, const std::string& message) {
  // The take ends and its worker exists in one step under the lock: Shutdown, which takes the
  // lock to find the worker, never sees a take that ended without one.
  std::lock_guard lock(worker_lock_);
  if (!recording_.exchange(false)) return;
  // The pacer may still place the frame under way.
  EndSoundWithFramesBefore(NowSeconds() + 1.0 / take_->fps);
  DiagnosticsLog("take interrupted: " + code + " — " + message);
  // A start joined the previous take's worker before this take could run.
  interruption_worker_ = std::thread([this, code, message] {
    RecordingTake take = FinalizeTake(true);
    const bool kept = take.frameCount > 0 && take.interruptionCode.empty();
    std::string told = message;
    if (kept) {
      told = Joined(Joined(told, take.interruptionMessage), TemporaryFolderNotice(take.videoPath));
    } else if (take.frameCount > 0 && take.interruptionCode == kFileLostCode) {
      told = CauseWithoutTake(code) + " " + kTakeLostMessage;
    }
    take.interruptionCode = code;
    take.interruptionMessage = told;
    if (on_interrupted_) on_interrupted_(kept ? &take : nullptr, Interruption{code, told});
  });
}

void TakeRecorder::RecoverPendingTakes(RecoveryCallback done) { rewrites_.RecoverListed(std::move(done)); }

}  // namespace orvane
