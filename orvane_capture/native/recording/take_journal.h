#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "media_probes.h"
#include "recording_types.h"

namespace orvane {

// ".takes.json" in the default takes folder: the takes in progress, so that a take a crash left
// unfinished is found at the next start.
// A journal that holds no list (garbage) is moved aside to TakeJournal() + ".illisible", for a
// look at what wrote it, and the journal starts again empty.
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
void AddJournalEntry(const std::string& video_path, const std::string& sidecar_path);
void RemoveJournalEntry(const std::string& video_path);
// True when the journal lists that video.
bool JournalLists(const std::string& video_path);

// Turns every take still listed into a salvaged take when its video plays, deletes the remnants
// that do not, and empties the journal. A salvaged take counts the frames its file holds whole, and
// lasts as long as its pictures, and its sidecar is cut to them. A take whose video a running take holds locked is left alone
// and stays listed; one whose file was finished is only dropped from the list. Only ".mp4" files
// of the takes folder and their own sidecars are deleted.
using VideoProbe = std::function<VideoFacts(const std::string& path)>;
using SampleCounter = std::function<WholeVideoSamples(const std::string& path)>;
std::vector<RecordingTake> RecoverPendingTakes(const VideoProbe& probe = ProbeVideoFile,
                                               const SampleCounter& count = CountWholeVideoSamples);

// Held on a take's video for as long as the take records, so that recovery in another copy of the
// program never salvages or deletes it.
class TakeFileLock {
 public:
  explicit TakeFileLock(const std::string& video_path);
  ~TakeFileLock();
  TakeFileLock(const TakeFileLock&) = delete;
  TakeFileLock& operator=(const TakeFileLock&) = delete;

  bool held() const { return fd_ >= 0; }
  // True when another open file holds the lock on `video_path`.
  static bool IsLocked(const std::string& video_path);

 private:
  int fd_ = -1;
};

}  // namespace orvane
