// A take ended by the recorder itself (an interruption and its worker, the recorder's shutdown),
// and the rewrites that run beside the takes: the path a take claims from them, the retry of a
// rewrite that had no room, the recovery of the takes the journal lists.
#include <utility>

#include <orvane_capture/native/foundation/clock.h>
#include "take_recorder_take.h"
#include "take_rewrite.h"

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
  rewrite_workers_.JoinAll();
  awaiting_room_.Stop();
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

// A take given the path of a take still being rewritten waits for the rewrite, whose copy would
// otherwise replace the new take's file; from then on recovery leaves the path to the take.
void TakeRecorder::ClaimPath(const std::string& video_path) {
  std::unique_lock lock(rewrite_lock_);
  rewrite_ended_.wait(lock, [&] { return !rewriting_.contains(video_path); });
  recording_path_ = video_path;
  awaiting_room_.Forget(video_path);
}

void TakeRecorder::ReleasePath() {
  std::lock_guard lock(rewrite_lock_);
  recording_path_.clear();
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

// A take over the same file ends the wait, as the file is no longer the one that waited.
bool TakeRecorder::RetryRewrite(const std::string& video_path) {
  {
    std::lock_guard lock(rewrite_lock_);
    if (video_path == recording_path_) return true;
    // Asked first, so that a disk still full is not told of in the log every few seconds.
    if (rewriting_.contains(video_path) || !MayHaveRoomToRewrite(video_path)) return !FileExists(video_path);
    rewriting_.insert(video_path);
  }
  RecoverTakes({PendingTake{video_path, ReplaceExtension(video_path, ".orvane.json"), true}});
  const TakeLayout layout = ReadTakeLayout(video_path);
  {
    std::lock_guard lock(rewrite_lock_);
    rewriting_.erase(video_path);
  }
  rewrite_ended_.notify_all();
  return layout != TakeLayout::kCutFragments && layout != TakeLayout::kFinishedFragments;
}

void TakeRecorder::RecoverPendingTakes(RecoveryCallback done) {
  rewrite_workers_.Start([this, done = std::move(done)] {
    std::vector<PendingTake> mine;
    const std::vector<PendingTake> listed = ListPendingTakes();
    {
      std::lock_guard lock(rewrite_lock_);
      for (const PendingTake& take : listed) {
        if (take.video == recording_path_ || rewriting_.contains(take.video)) continue;
        rewriting_.insert(take.video);
        mine.push_back(take);
      }
    }
    std::vector<RecordingTake> takes = RecoverTakes(mine);
    {
      std::lock_guard lock(rewrite_lock_);
      for (const PendingTake& take : mine) rewriting_.erase(take.video);
    }
    rewrite_ended_.notify_all();
    done(std::move(takes));
  });
}

}  // namespace orvane
