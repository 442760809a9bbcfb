#include "take_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include <orvane_capture/native/foundation/diagnostics_log.h>
#include <orvane_capture/native/foundation/json_value.h>
#include <orvane_capture/native/foundation/paths.h>
#include "take_file.h"
#include <orvane_capture/native/foundation/take_metadata.h>
#include "take_rewrite.h"

namespace orvane {
namespace {

constexpr const char* kRecoveredMessage =
    "Orvane s'est arrêté pendant cet enregistrement. La prise a été récupérée.";
constexpr const char* kPendingMember = "pending";
constexpr const char* kPendingRewrite = "rewrite";

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool Fragmented(const std::string& video_path) {
  const TakeLayout layout = ReadTakeLayout(video_path);
  return layout == TakeLayout::kCutFragments || layout == TakeLayout::kFinishedFragments;
}

JsonValue Entry(const std::string& video_path, const std::string& sidecar_path, bool rewrite_only) {
  JsonValue entry = JsonValue::Object();
  entry.Set("video", JsonValue(video_path));
  entry.Set("metadata", JsonValue(sidecar_path));
  if (rewrite_only) entry.Set(kPendingMember, JsonValue(kPendingRewrite));
  return entry;
}

bool Lists(const JsonValue& journal, const std::string& video_path) {
  return std::any_of(journal.Items().begin(), journal.Items().end(),
                     [&](const JsonValue& entry) { return entry.Get("video").Text() == video_path; });
}

// The takes of the takes folder still in fragments that no running take holds: a take is rewritten
// with its index first before its entry goes, so these are the ones a damaged journal lost.
void AddFragmentedTakesOfTheFolder(JsonValue& journal) {
  const std::string folder = DefaultTakesFolder();
  std::error_code error;
  std::filesystem::directory_iterator files(folder, error);
  if (error) return;
  std::vector<std::string> found;
  for (const auto& file : files) {
    const std::string path = file.path().string();
    if (!std::filesystem::is_regular_file(file.symlink_status(error)) || !EndsWith(path, ".mp4") ||
        EndsWith(path, ".partiel.mp4")) {
      continue;
    }
    if (Lists(journal, path) || TakeFileLock::IsLocked(path) || !Fragmented(path)) continue;
    found.push_back(path);
  }
  std::sort(found.begin(), found.end());
  for (const std::string& path : found) journal.Push(Entry(path, ReplaceExtension(path, ".orvane.json"), false));
}

// The journal is written atomically, so one that is not a whole list was damaged from outside (or
// lost its end with the disk): it is kept aside for a look, and starts again with the entries it
// still holds whole and the takes its damage may have lost. A journal that cannot be read at all is
// left alone.
JsonValue ReadJournal() {
  const std::string journal = TakeJournal();
  const std::optional<std::string> text = ReadTextFile(journal);
  if (!text) return JsonValue();
  if (JsonValue whole = ParseJson(*text); whole.Kind() == JsonKind::Array) return whole;
  JsonValue items = ParseJsonArrayItems(*text);
  if (items.Kind() != JsonKind::Array) items = JsonValue::Array();
  const std::string aside = journal + ".illisible";
  if (std::rename(journal.c_str(), aside.c_str()) != 0) return JsonValue();
  DiagnosticsLog("recover: the take journal was not a whole list; kept as " + aside);
  AddFragmentedTakesOfTheFolder(items);
  WriteJsonFileAtomic(journal, items);
  return items;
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

// What recovery does with one listed take.
struct Recovery {
  std::optional<RecordingTake> offered;
  enum class Entry { kDropped, kKept, kKeptForRewrite } entry = Entry::kDropped;
};

// Rewrites the take with its index first; false when the disk has no room for that yet.
bool Rewritten(const std::string& video_path) { return RewriteWithIndexFirst(video_path) != TakeRewrite::kNoRoom; }

Recovery Recover(const PendingTake& pending, const VideoProbe& probe, const SampleCounter& count) {
  Recovery recovery;
  const std::string& video = pending.video;
  if (video.empty() || !FileExists(video)) return recovery;
  if (TakeFileLock::IsLocked(video)) {
    recovery.entry = Recovery::Entry::kKept;
    return recovery;
  }
  // The rewrite a crash cut short left its copy, when it had to give it a name at once.
  if (MayDelete(video + ".partiel.mp4")) std::remove((video + ".partiel.mp4").c_str());
  if (pending.rewriteOnly) {
    if (!Rewritten(video)) recovery.entry = Recovery::Entry::kKeptForRewrite;
    return recovery;
  }
  TakeFile::ReleaseSpaceBeyondEnd(video);
  // Rewritten first: the copy keeps only what plays whole, and the take is what the copy holds.
  const bool rewritten = Rewritten(video);
  const VideoFacts facts = probe(video);
  const WholeVideoSamples pictures = facts.ok ? count(video) : WholeVideoSamples{};
  if (!facts.ok || !(facts.durationSeconds > 0) || pictures.count <= 0) {
    DeleteRemnant(video, !facts.ok || pictures.count <= 0);
    return recovery;
  }
  RecordingTake take;
  take.videoPath = video;
  take.metadataPath = pending.metadata;
  // A take lasts as long as its pictures; the sound a crash left may run a little further.
  take.durationSeconds = pictures.endSeconds > 0 ? pictures.endSeconds : facts.durationSeconds;
  take.frameCount = pictures.count;
  if (!take.metadataPath.empty() && take.metadataPath == ReplaceExtension(video, ".orvane.json")) {
    TrimSidecar(take.metadataPath, take.durationSeconds);
  }
  take.width = static_cast<int32_t>(facts.width);
  take.height = static_cast<int32_t>(facts.height);
  take.hasAudio = facts.hasAudio;
  if (!rewritten) recovery.entry = Recovery::Entry::kKeptForRewrite;
  take.interruptionCode = "app_terminating";
  take.interruptionMessage = kRecoveredMessage;
  take.recovered = true;
  recovery.offered = std::move(take);
  return recovery;
}

}  // namespace

TakeJournalLock::TakeJournalLock() : lock_(JournalMutex()) {}

std::string TakeJournal() {
  const std::string folder = DefaultTakesFolder();
  return folder.empty() ? std::string() : folder + "/.takes.json";
}

void AddJournalEntry(const std::string& video_path, const std::string& sidecar_path, DiskSync sync) {
  TakeJournalLock lock;
  const JsonValue journal = ReadJournal();
  JsonValue kept = JsonValue::Array();
  for (const JsonValue& entry : journal.Items()) {
    if (entry.Get("video").Text() != video_path) kept.Push(entry);
  }
  kept.Push(Entry(video_path, sidecar_path, false));
  WriteJsonFileAtomic(TakeJournal(), kept, sync);
}

void SyncJournal() {
  // Held so that no rewrite of the journal replaces it between the file's flush and its folder's.
  TakeJournalLock lock;
  const std::string journal = TakeJournal();
  if (!journal.empty() && !SyncFileAndFolder(journal)) DiagnosticsLog("recover: the take journal could not be synced");
}

bool JournalLists(const std::string& video_path) {
  TakeJournalLock lock;
  return Lists(ReadJournal(), video_path);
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

void KeepListedForItsRewrite(const std::string& video_path) {
  TakeJournalLock lock;
  const JsonValue journal = ReadJournal();
  if (journal.Kind() != JsonKind::Array) return;
  JsonValue kept = JsonValue::Array();
  for (const JsonValue& entry : journal.Items()) {
    const std::string& video = entry.Get("video").Text();
    kept.Push(video == video_path ? Entry(video, entry.Get("metadata").Text(), true) : entry);
  }
  WriteJsonFileAtomic(TakeJournal(), kept);
}

std::vector<PendingTake> ListPendingTakes() {
  TakeJournalLock lock;
  std::vector<PendingTake> pending;
  const JsonValue journal = ReadJournal();
  for (const JsonValue& entry : journal.Items()) {
    pending.push_back({entry.Get("video").Text(), entry.Get("metadata").Text(),
                       entry.Get(kPendingMember).Text() == kPendingRewrite});
  }
  return pending;
}

std::vector<RecordingTake> RecoverTakes(const std::vector<PendingTake>& pending, const VideoProbe& probe,
                                        const SampleCounter& count) {
  std::vector<RecordingTake> salvaged;
  std::vector<std::pair<const PendingTake*, Recovery::Entry>> outcomes;
  for (const PendingTake& take : pending) {
    Recovery recovery = Recover(take, probe, count);
    if (recovery.offered) salvaged.push_back(std::move(*recovery.offered));
    outcomes.emplace_back(&take, recovery.entry);
  }

  // Read again: takes started meanwhile have entries of their own.
  TakeJournalLock lock;
  const JsonValue journal = ReadJournal();
  if (journal.Kind() != JsonKind::Array) return salvaged;
  JsonValue kept = JsonValue::Array();
  for (const JsonValue& entry : journal.Items()) {
    const std::string& video = entry.Get("video").Text();
    const auto outcome = std::find_if(outcomes.begin(), outcomes.end(),
                                      [&](const auto& o) { return o.first->video == video; });
    if (outcome == outcomes.end() || outcome->second == Recovery::Entry::kKept) {
      kept.Push(entry);
    } else if (outcome->second == Recovery::Entry::kKeptForRewrite) {
      kept.Push(Entry(video, entry.Get("metadata").Text(), true));
    }
  }
  WriteJsonFileAtomic(TakeJournal(), kept);
  return salvaged;
}

std::vector<RecordingTake> RecoverPendingTakes(const VideoProbe& probe, const SampleCounter& count) {
  return RecoverTakes(ListPendingTakes(), probe, count);
}

TakeFileLock::TakeFileLock(const std::string& video_path) : fd_(::open(video_path.c_str(), O_RDONLY | O_CLOEXEC)) {
  if (fd_ && ::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) fd_.Reset();
}

bool TakeFileLock::IsLocked(const std::string& video_path) {
  const UniqueFd fd(::open(video_path.c_str(), O_RDONLY | O_CLOEXEC));
  return fd && ::flock(fd.get(), LOCK_SH | LOCK_NB) != 0;
}

}  // namespace orvane
