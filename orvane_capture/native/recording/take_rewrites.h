#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "recording_types.h"
#include "takes_awaiting_room.h"
#include "worker_threads.h"

namespace orvane {

// Takes whose files are being rewritten with their index first, each on a worker of its own:
// stopped takes, takes being recovered, takes that waited for room. The take being recorded, from
// its start to its end, is never recovered.
class TakeRewrites {
 public:
  using RecoveryCallback = std::function<void(std::vector<RecordingTake> takes)>;

  TakeRewrites() = default;
  // Stops them.
  ~TakeRewrites() { Stop(); }
  TakeRewrites(const TakeRewrites&) = delete;
  TakeRewrites& operator=(const TakeRewrites&) = delete;

  // A take given the path of a take still being rewritten waits for the rewrite, whose copy would
  // otherwise replace the new take's file; from then on recovery leaves the path to the take.
  void Claim(const std::string& video_path);
  void Release();
  // The claimed take is being rewritten from now on, so that a take of its path waits for it; its
  // rewrite is then run by Rewrite.
  void HandOver(const std::string& video_path);
  // Runs `rewrite` on a worker; the path is free once it has ended.
  void Rewrite(const std::string& video_path, std::function<void()> rewrite);
  // A take that found no room is tried again until it is rewritten.
  void AwaitRoom(const std::string& video_path);
  // The takes the journal lists are recovered on a worker, and `done` is told them there.
  void RecoverListed(RecoveryCallback done);
  // Waits for the rewrites under way; none is tried again afterwards.
  void Stop();
  // The program is closing: the copies of stopped takes that give_up() is handed to stop where
  // they are, and their takes stay listed for the next start.
  void GiveUp() { give_up_ = true; }
  const std::atomic<bool>& give_up() const { return give_up_; }

 private:
  bool RetryRewrite(const std::string& video_path);
  void Ended(const std::vector<std::string>& video_paths);

  std::atomic<bool> give_up_{false};
  std::mutex lock_;
  std::condition_variable ended_;
  std::set<std::string> rewriting_;
  std::string recording_path_;
  WorkerThreads workers_;
  TakesAwaitingRoom awaiting_room_{[this](const std::string& video_path) { return RetryRewrite(video_path); }};
};

}  // namespace orvane
