/*
 * Keeps a JSON array of takes in the takes folder and turns entries left behind into recovered
 * takes. Adding and removing rewrite the whole array, while recovery sorts the entries by the
 * state of their video: missing ones are dropped, locked ones stay listed, unplayable ones go to
 * deletion and the others are returned. Only the lock on the video tells a running recording from
 * an interrupted one, so a TakeFileLock has to be held while the take is being written.
 */
#include "orvane_capture/native/take_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "orvane_capture/native/diagnostics_log.h"
#include "orvane_capture/native/json_value.h"
#include "orvane_capture/native/paths.h"
#include "orvane_capture/native/take_metadata.h"

namespace orvane {
namespace {

constexpr const char* kRecoveredMessage =
    "Orvane s'est arrêté pendant cet enregistrement. La prise a été récupérée.";

JsonValue ReadJournal() { return ReadJsonFile(TakeJournal()); }

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A journal can be edited by anyone who can write the takes folder: it may only ever make us delete
// a take video of that folder, and the take's own sidecar.
bool MayDelete(const std::string& video_path) {
  const std::string folder = DefaultTakesFolder();
  // With the folder /v, /v/a.mp4 passes, but /v/sub/a.mp4 fails: the search for a further slash
  // starts just after the folder's own separator.
  return !folder.empty() && EndsWith(video_path, ".mp4") && video_path.rfind(folder + "/", 0) == 0 &&
         video_path.find("/../") == std::string::npos && video_path.find('/', folder.size() + 1) == std::string::npos;
}

// `log` silences only the discard message; a refused path is logged in either case.
void DeleteRemnant(const std::string& video_path, bool log) {
  if (!MayDelete(video_path)) {
    DiagnosticsLog("recover: remnant outside the takes folder left in place — " + video_path);
    return;
  }
  if (log) DiagnosticsLog("recover: unplayable remnant discarded — " + video_path);
  std::remove(video_path.c_str());
  std::remove(ReplaceExtension(video_path, ".orvane.json").c_str());
}

}  // namespace

std::string TakeJournal() {
  const std::string folder = DefaultTakesFolder();
  return folder.empty() ? std::string() : folder + "/.takes.json";
}

void AddJournalEntry(const std::string& video_path, const std::string& sidecar_path) {
  JsonValue journal = ReadJournal();
  // A journal that is absent or holds something other than an array is replaced by a new one.
  if (journal.Kind() != JsonKind::Array) journal = JsonValue::Array();
  JsonValue entry = JsonValue::Object();
  entry.Set("video", JsonValue(video_path));
  entry.Set("metadata", JsonValue(sidecar_path));
  journal.Push(std::move(entry));
  WriteJsonFileAtomic(TakeJournal(), journal);
}

void RemoveJournalEntry(const std::string& video_path) {
  const JsonValue journal = ReadJournal();
  if (journal.Kind() != JsonKind::Array) return;
  JsonValue kept = JsonValue::Array();
  for (const JsonValue& entry : journal.Items()) {
    // Drops every entry of this video, so duplicates go together.
    if (entry.Get("video").Text() != video_path) kept.Push(entry);
  }
  WriteJsonFileAtomic(TakeJournal(), kept);
}

std::vector<RecordingTake> RecoverPendingTakes(const VideoProbe& probe) {
  std::vector<RecordingTake> salvaged;
  const JsonValue journal = ReadJournal();
  if (journal.Kind() != JsonKind::Array) return salvaged;

  JsonValue still_recording = JsonValue::Array();
  for (const JsonValue& entry : journal.Items()) {
    const std::string& video = entry.Get("video").Text();
    if (video.empty() || !FileExists(video)) continue;
    // This comes before the probe: a file still being written could look unplayable and be
    // deleted.
    if (TakeFileLock::IsLocked(video)) {
      still_recording.Push(entry);
      continue;
    }
    const VideoFacts facts = probe(video);
    // The negated comparison also rejects a NaN duration.
    if (!facts.ok || !(facts.durationSeconds > 0)) {
      DeleteRemnant(video, !facts.ok);
      continue;
    }
    RecordingTake take;
    take.videoPath = video;
    take.metadataPath = entry.Get("metadata").Text();
    take.durationSeconds = facts.durationSeconds;
    // An estimate, cut to a whole number: 2.5 s at 30 fps gives 75 frames, or 150 when the rate is
    // unknown and 60 stands in.
    take.frameCount = static_cast<int64_t>(facts.durationSeconds * (facts.frameRate > 0 ? facts.frameRate : 60));
    take.width = static_cast<int32_t>(facts.width);
    take.height = static_cast<int32_t>(facts.height);
    take.hasAudio = facts.hasAudio;
    take.interruptionCode = "app_terminating";
    take.interruptionMessage = kRecoveredMessage;
    take.recovered = true;
    salvaged.push_back(std::move(take));
  }
  // Recovered takes leave the journal here, so a later call does not return them again.
  WriteJsonFileAtomic(TakeJournal(), still_recording);
  return salvaged;
}

TakeFileLock::TakeFileLock(const std::string& video_path) {
  fd_ = ::open(video_path.c_str(), O_RDONLY | O_CLOEXEC);
  // The lock belongs to this open descriptor and lasts until it is closed, also when the process
  // dies.
  if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

TakeFileLock::~TakeFileLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool TakeFileLock::IsLocked(const std::string& video_path) {
  const int fd = ::open(video_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // A shared lock is refused while another descriptor holds the exclusive one, even within this
  // process.
  const bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
  ::close(fd);
  return locked;
}

}  // namespace orvane
