/*
 * Keeps two writers off one video file: the path being recorded and the set of paths being
 * rewritten are read and changed under one mutex. A recording goes through Claim, then HandOver
 * and Rewrite, or Release alone. Recovery and retries mark their paths in the same set, work with
 * the mutex free, then unmark them through Ended, which wakes a waiting Claim.
 */
#include "take_rewrites.h"

#include <utility>

#include <orvane_capture/native/foundation/paths.h>
#include "take_journal.h"
#include "take_rewrite.h"

namespace orvane {

void TakeRewrites::Claim(const std::string& video_path) {
  std::unique_lock lock(lock_);
  ended_.wait(lock, [&] { return !rewriting_.contains(video_path); });
  // Set under the lock the wait returned with, so no recovery can mark the path in between.
  recording_path_ = video_path;
  awaiting_room_.Forget(video_path);
}

void TakeRewrites::Release() {
  std::lock_guard lock(lock_);
  recording_path_.clear();
}

void TakeRewrites::HandOver(const std::string& video_path) {
  std::lock_guard lock(lock_);
  // Marked and released under one lock: in a gap between the two, recovery could take the path.
  rewriting_.insert(video_path);
  recording_path_.clear();
}

void TakeRewrites::Rewrite(const std::string& video_path, std::function<void()> rewrite) {
  workers_.Start([this, video_path, rewrite = std::move(rewrite)] {
    rewrite();
    Ended({video_path});
  });
}

void TakeRewrites::AwaitRoom(const std::string& video_path) { awaiting_room_.Add(video_path); }

// A take over the same file ends the wait, as the file is no longer the one that waited.
bool TakeRewrites::RetryRewrite(const std::string& video_path) {
  {
    std::lock_guard lock(lock_);
    if (video_path == recording_path_) return true;
    // Asked first, so that a disk still full is not told of in the log every few seconds.
    if (rewriting_.contains(video_path) || !MayHaveRoomToRewrite(video_path)) return !FileExists(video_path);
    rewriting_.insert(video_path);
  }
  RecoverTakes({PendingTake{video_path, ReplaceExtension(video_path, ".orvane.json"), true}});
  const TakeLayout layout = ReadTakeLayout(video_path);
  Ended({video_path});
  // A take still in fragments goes on waiting; a plain or unreadable file ends the wait.
  return layout != TakeLayout::kCutFragments && layout != TakeLayout::kFinishedFragments;
}

void TakeRewrites::RecoverListed(RecoveryCallback done) {
  workers_.Start([this, done = std::move(done)] {
    std::vector<PendingTake> mine;
    std::vector<std::string> paths;
    const std::vector<PendingTake> listed = ListPendingTakes();
    {
      std::lock_guard lock(lock_);
      for (const PendingTake& take : listed) {
        if (take.video == recording_path_ || rewriting_.contains(take.video)) continue;
        rewriting_.insert(take.video);
        mine.push_back(take);
        paths.push_back(take.video);
      }
    }
    std::vector<RecordingTake> takes = RecoverTakes(mine);
    // Freed first, so that a Claim made from `done` does not wait for its own worker.
    Ended(paths);
    done(std::move(takes));
  });
}

void TakeRewrites::Ended(const std::vector<std::string>& video_paths) {
  {
    std::lock_guard lock(lock_);
    for (const std::string& path : video_paths) rewriting_.erase(path);
  }
  // Claims may wait for different paths, so each is woken to check its own.
  ended_.notify_all();
}

void TakeRewrites::Stop() {
  workers_.JoinAll();
  awaiting_room_.Stop();
}

}  // namespace orvane
