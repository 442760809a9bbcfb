#include "take_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "diagnostics_log.h"
#include "json_value.h"
#include "paths.h"
#include "take_file.h"
#include "take_metadata.h"
#include "take_rewrite.h"

namespace orvane {
namespace {

constexpr const char* kRecoveredMessage =
    "Orvane s'est arrêté pendant cet enregistrement. La prise a été récupérée.";

// A journal cut short (a power cut while it was written) still gives the takes it lists whole.
// Garbage is kept aside for a look and the journal starts again; a journal that cannot be read at
// all is left alone.
JsonValue ReadJournal() {
  const std::string journal = TakeJournal();
  const std::optional<std::string> text = ReadTextFile(journal);
  if (!text) return JsonValue();
  JsonValue items = ParseJsonArrayItems(*text);
  if (items.Kind() == JsonKind::Array) return items;
  const std::string aside = journal + ".illisible";
  if (std::rename(journal.c_str(), aside.c_str()) != 0) return JsonValue();
  DiagnosticsLog("recover: the take journal held no list; kept as " + aside);
  items = JsonValue::Array();
  WriteJsonFileAtomic(journal, items);
  return items;
}

// A take that was finished has the closing boxes of its fragments, or was already rewritten whole:
// its entry outlived a normal end (the journal could not be rewritten).
bool FinishedTake(const std::string& video_path) {
  const TakeLayout layout = ReadTakeLayout(video_path);
  return layout == TakeLayout::kFinishedFragments || layout == TakeLayout::kPlain;
}

// The sidecar kept during the take ran a little ahead of the file's last fragment: what lies
// beyond the salvaged video goes, and the duration becomes the video's.
void TrimSidecar(const std::string& sidecar_path, double duration) {
  std::optional<TakeMetadata> metadata = ReadTakeMetadata(sidecar_path);
  if (!metadata) return;
  const auto beyond = [duration](const auto& entry) { return entry.t > duration; };
  std::erase_if(metadata->cursor, beyond);
  std::erase_if(metadata->clicks, beyond);
  std::erase_if(metadata->markers, beyond);
  metadata->durationSeconds = duration;
  WriteTakeMetadata(*metadata, sidecar_path);
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A journal can be edited by anyone who can write the takes folder: it may only ever make us delete
// a take video of that folder, and the take's own sidecar.
bool MayDelete(const std::string& video_path) {
  const std::string folder = DefaultTakesFolder();
  return !folder.empty() && EndsWith(video_path, ".mp4") && video_path.rfind(folder + "/", 0) == 0 &&
         video_path.find("/../") == std::string::npos && video_path.find('/', folder.size() + 1) == std::string::npos;
}

void DeleteRemnant(const std::string& video_path, bool log) {
  if (!MayDelete(video_path)) {
    DiagnosticsLog("recover: remnant outside the takes folder left in place — " + video_path);
    return;
  }
  if (log) DiagnosticsLog("recover: unplayable remnant discarded — " + video_path);
  std::remove(video_path.c_str());
  std::remove(ReplaceExtension(video_path, ".orvane.json").c_str());
}

std::mutex& JournalMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

TakeJournalLock::TakeJournalLock() : lock_(JournalMutex()) {}

std::string TakeJournal() {
  const std::string folder = DefaultTakesFolder();
  return folder.empty() ? std::string() : folder + "/.takes.json";
}

void AddJournalEntry(const std::string& video_path, const std::string& sidecar_path) {
  TakeJournalLock lock;
  JsonValue journal = ReadJournal();
  if (journal.Kind() != JsonKind::Array) journal = JsonValue::Array();
  JsonValue entry = JsonValue::Object();
  entry.Set("video", JsonValue(video_path));
  entry.Set("metadata", JsonValue(sidecar_path));
  journal.Push(std::move(entry));
  WriteJsonFileAtomic(TakeJournal(), journal);
}

bool JournalLists(const std::string& video_path) {
  TakeJournalLock lock;
  const JsonValue journal = ReadJournal();
  if (journal.Kind() != JsonKind::Array) return false;
  for (const JsonValue& entry : journal.Items()) {
    if (entry.Get("video").Text() == video_path) return true;
  }
  return false;
}

void RemoveJournalEntry(const std::string& video_path) {
  TakeJournalLock lock;
  const JsonValue journal = ReadJournal();
  if (journal.Kind() != JsonKind::Array) return;
  JsonValue kept = JsonValue::Array();
  for (const JsonValue& entry : journal.Items()) {
    if (entry.Get("video").Text() != video_path) kept.Push(entry);
  }
  WriteJsonFileAtomic(TakeJournal(), kept);
}

std::vector<RecordingTake> RecoverPendingTakes(const VideoProbe& probe, const SampleCounter& count) {
  TakeJournalLock lock;
  std::vector<RecordingTake> salvaged;
  const JsonValue journal = ReadJournal();
  if (journal.Kind() != JsonKind::Array) return salvaged;

  JsonValue still_recording = JsonValue::Array();
  for (const JsonValue& entry : journal.Items()) {
    const std::string& video = entry.Get("video").Text();
    if (video.empty() || !FileExists(video)) continue;
    if (TakeFileLock::IsLocked(video)) {
      still_recording.Push(entry);
      continue;
    }
    if (FinishedTake(video)) {
      DiagnosticsLog("recover: finished take left in the journal — " + video);
      continue;
    }
    TakeFile::ReleaseSpaceBeyondEnd(video);
    const VideoFacts facts = probe(video);
    const WholeVideoSamples pictures = facts.ok ? count(video) : WholeVideoSamples{};
    if (!facts.ok || !(facts.durationSeconds > 0) || pictures.count <= 0) {
      DeleteRemnant(video, !facts.ok || pictures.count <= 0);
      continue;
    }
    RecordingTake take;
    take.videoPath = video;
    take.metadataPath = entry.Get("metadata").Text();
    // A take lasts as long as its pictures; the sound a crash left may run a little further.
    take.durationSeconds = pictures.endSeconds > 0 ? pictures.endSeconds : facts.durationSeconds;
    take.frameCount = pictures.count;
    if (!take.metadataPath.empty() && take.metadataPath == ReplaceExtension(video, ".orvane.json")) {
      TrimSidecar(take.metadataPath, take.durationSeconds);
    }
    take.width = static_cast<int32_t>(facts.width);
    take.height = static_cast<int32_t>(facts.height);
    take.hasAudio = facts.hasAudio;
    RewriteWithIndexFirst(video);
    take.interruptionCode = "app_terminating";
    take.interruptionMessage = kRecoveredMessage;
    take.recovered = true;
    salvaged.push_back(std::move(take));
  }
  WriteJsonFileAtomic(TakeJournal(), still_recording);
  return salvaged;
}

TakeFileLock::TakeFileLock(const std::string& video_path) {
  fd_ = ::open(video_path.c_str(), O_RDONLY | O_CLOEXEC);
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
  const bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
  ::close(fd);
  return locked;
}

}  // namespace orvane
