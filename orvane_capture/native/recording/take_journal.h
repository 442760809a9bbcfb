#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <orvane_capture/native/foundation/json_value.h>
#include <orvane_capture/native/foundation/unique_fd.h>
#include <orvane_capture/native/input/media_probes.h>
#include "recording_types.h"

namespace orvane {

// ".takes.json" in the default takes folder: the takes in progress, so that a take a crash left
// unfinished is found at the next start.
// A journal that is not a whole list (garbage, or cut short) is moved aside to TakeJournal() +
// ".illisible", for a look at what damaged it, and starts again with the entries it still held whole
// and the takes of the takes folder still in fragments, which only a crash leaves there.
std::string TakeJournal();
// Held across each reading and rewriting of the journal, which the functions below take: a take's
// start and the end of a stopped take's rewrite, on its own worker, may change it at once.
class TakeJournalLock {
 public:
  TakeJournalLock();
  TakeJournalLock(const TakeJournalLock&) = delete;
  TakeJournalLock& operator=(const TakeJournalLock&) = delete;

 private:
  std::lock_guard<std::mutex> lock_;
};
// An entry of that video already listed is replaced: a new take over a file ends the old one's.
// The entry is in the journal for every reader once this returns, even if the process is killed;
// with DiskSync::kLater it reaches the disk only at the next SyncJournal or journal change.
void AddJournalEntry(const std::string& video_path, const std::string& sidecar_path,
                     DiskSync sync = DiskSync::kBeforeReturn);
// Flushes the journal as it stands, and its folder, to the disk.
void SyncJournal();
void RemoveJournalEntry(const std::string& video_path);
// True when the journal lists that video.
bool JournalLists(const std::string& video_path);
// The take has ended and been told, but its file could not be rewritten with its index first (no
// room): it stays listed for that alone, and recovery rewrites it without offering it again.
void KeepListedForItsRewrite(const std::string& video_path);

// A take the journal lists.
struct PendingTake {
  std::string video;
  std::string metadata;
  bool rewriteOnly = false;  // see KeepListedForItsRewrite
};
std::vector<PendingTake> ListPendingTakes();

// Turns every take of `pending` into a salvaged take when its video plays, deletes the remnants
// that do not, and lets the journal go of them. A salvaged take counts the frames its file holds
// whole, lasts as long as its pictures, and its sidecar is cut to them. A take whose video a running
// take holds locked is left alone and stays listed. A take whose stop was under way (its file already
// finished, or even rewritten) is offered too: its stop was never answered. Every take is rewritten
// with its index first; one for which the disk has no room stays listed for that. Only ".mp4" files
// of the takes folder and their own sidecars are deleted. The journal is held only to read and
// rewrite it, so takes may start meanwhile.
using VideoProbe = std::function<VideoFacts(const std::string& path)>;
using SampleCounter = std::function<WholeVideoSamples(const std::string& path)>;
std::vector<RecordingTake> RecoverTakes(const std::vector<PendingTake>& pending,
                                        const VideoProbe& probe = ProbeVideoFile,
                                        const SampleCounter& count = CountWholeVideoSamples);
// Every take the journal lists.
std::vector<RecordingTake> RecoverPendingTakes(const VideoProbe& probe = ProbeVideoFile,
                                               const SampleCounter& count = CountWholeVideoSamples);

// Held on a take's video for as long as the take records, so that recovery in another copy of the
// program never salvages or deletes it.
class TakeFileLock {
 public:
  explicit TakeFileLock(const std::string& video_path);

  bool held() const { return fd_.valid(); }
  // True when another open file holds the lock on `video_path`.
  static bool IsLocked(const std::string& video_path);

 private:
  UniqueFd fd_;
};

}  // namespace orvane
