// The take's start: the checks in their order, the captures, the writer and the listeners it sets up,
// and what a refused start undoes.
#include "take_recorder.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdio>

#include <utility>

#include <orvane_capture/native/foundation/clock.h>
#include <orvane_capture/native/audio/microphone_consent.h>
#include "rewrite_budget.h"
#include "screen_capture_support.h"
#include "take_recorder_take.h"

namespace orvane {
namespace {

constexpr uint64_t kLowDiskForStart = 1'073'741'823;
// Pictures waiting for the encoder, beyond the one the pacer may repeat. The encoder's first
// frames take up to twice the frame period while it warms up, so the pool covers about 0.1 s.
constexpr int kSurfaces = 8;
// How long a start waits for the sound capture's first packet.
constexpr double kFirstSoundWaitSeconds = 2.0;
// How long a start waits for its first picture, which a working capture grabs at once.
constexpr double kFirstPictureWaitSeconds = 3.0;
// How far the first picture comes after the sound's first frame: the server's reports place the
// stream within a few milliseconds, and the first picture must not come before its sound.
constexpr double kSoundStartMarginSeconds = 0.006;

// The folder a take's file goes in; "." for a bare file name.
std::string FolderOf(const std::string& path) {
  const size_t separator = path.rfind('/');
  if (separator == std::string::npos) return ".";
  return separator == 0 ? std::string("/") : path.substr(0, separator);
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

TakeRecorder::TakeRecorder() : TakeRecorder(SyncJournal) {}

TakeRecorder::TakeRecorder(JournalSync sync_journal) : sync_journal_(std::move(sync_journal)) { device_.Create(); }

TakeRecorder::~TakeRecorder() { Shutdown(); }

void TakeRecorder::PrepareSound(const std::string& source_id) { readiness_.PrepareSound(source_id); }

void TakeRecorder::PrepareVideo(std::optional<int32_t> display_id, int fps) { readiness_.PrepareVideo(display_id, fps); }

// What a start makes of the take's file beside the take's own objects: the claim on its path, the
// file that reserved its name, its lock and its journal entry. A start that does not go through
// undoes them as this goes, once the take's objects, which stop in their own destructors, are gone.
class TakeRecorder::StartedFile {
 public:
  explicit StartedFile(TakeRewrites& rewrites) : rewrites_(rewrites) {}
  ~StartedFile() {
    if (kept_) return;
    if (lock_) {
      RemoveJournalEntry(path_);
      lock_.reset();
    }
    if (reserved_ || listed_) std::remove(path_.c_str());
    if (claimed_) rewrites_.Release();
  }
  StartedFile(const StartedFile&) = delete;
  StartedFile& operator=(const StartedFile&) = delete;

  void Claim(const std::string& path, bool reserved) {
    path_ = path;
    reserved_ = reserved;
    claimed_ = true;
    rewrites_.Claim(path);
  }
  // Locks the file, which the writer has made, and enters it in the journal, where a crash of the
  // process finds it at once; the take's fragment keeper takes it to the disk after the first picture.
  void List(const std::string& sidecar_path) {
    lock_ = std::make_unique<TakeFileLock>(path_);
    listed_ = true;
    AddJournalEntry(path_, sidecar_path, DiskSync::kLater);
  }
  // The take started: it keeps the lock, and its end undoes the rest.
  std::unique_ptr<TakeFileLock> Keep() {
    kept_ = true;
    return std::move(lock_);
  }

 private:
  TakeRewrites& rewrites_;
  std::string path_;
  bool claimed_ = false;
  bool reserved_ = false;
  bool listed_ = false;
  bool kept_ = false;
  std::unique_ptr<TakeFileLock> lock_;
};

bool TakeRecorder::StartTake(const StartOptions& options, std::string& video_path, Interruption& error) {
  auto fail = [&error](const char* code, std::string message) {
    error = {code, std::move(message)};
    return false;
  };
  if (recording_) return fail("already_recording", "Un enregistrement est déjà en cours.");
  JoinInterruptionWorker();
  if (!ScreenCaptureSupported()) {
    return fail("permission_denied", "Cette session ne permet pas la capture d'écran.");
  }
  if (!device_.Exists() && !device_.Create()) return fail("writer_failed", "Aucune carte graphique utilisable.");

  const std::vector<DisplayInfo> displays = ListDisplays();
  if (displays.empty()) return fail("display_not_found", "Aucun écran détecté.");
  auto display = displays.begin();
  if (options.displayId) {
    display = std::find_if(displays.begin(), displays.end(),
                           [&](const DisplayInfo& d) { return d.id == *options.displayId; });
    if (display == displays.end()) return fail("display_not_found", "Cet écran n'est plus disponible.");
  }

  // Declared first, so that it is undone once the take's objects have stopped and closed the file.
  StartedFile file(rewrites_);
  auto take = std::make_unique<Take>();
  take->display = *display;
  take->videoPath = options.outputPath;
  if (!take->videoPath.empty()) {
    // The free space of a folder that is not there would read as none.
    const std::string folder = FolderOf(take->videoPath);
    if (!IsFolder(folder)) return fail("output_folder_missing", "Le dossier de destination n'existe pas : " + folder);
  }
  if (take->videoPath.empty()) {
    take->videoPath = MakeTakeFileName("Orvane", ".mp4");
    take->reservedName = !take->videoPath.empty();
    if (take->videoPath.empty()) return fail("writer_failed", "Orvane n'a pas pu créer le fichier vidéo.");
  }
  file.Claim(take->videoPath, take->reservedName);
  if (FreeDiskBytes(take->videoPath) <= kLowDiskForStart) {
    return fail("disk_space_low", "Il n'y a pas assez d'espace disque pour un enregistrement.");
  }
  take->audioSourceId = options.audioSourceId;
  if (!take->audioSourceId.empty() && take->audioSourceId != "system-audio" && !MicrophonePermitted()) {
    return fail("microphone_permission_denied",
                "L'accès au microphone est refusé dans les paramètres de confidentialité.");
  }
  if (options.excludeSelf) {
    DiagnosticsLog("capture: X11 cannot keep a window out of the capture; Orvane's own window may appear in the take");
  }

  take->fps = std::clamp(options.fps, 1, 120);
  take->leadInSeconds = options.leadInSeconds;
  take->captureCursor = options.captureCursor;
  take->sidecarPath = ReplaceExtension(take->videoPath, ".orvane.json");
  times_.Reset();
  counts_.Reset();

  const auto monitor_lost = [this] {
    InterruptTake("stream_stopped", "L'écran enregistré n'est plus disponible. La prise a été conservée.");
  };
  // The capture opened ahead only grabs from here; without it the take opens its own.
  take->session = readiness_.TakeCapture(static_cast<uint32_t>(take->display.id), take->captureCursor, monitor_lost);
  if (!take->session) {
    take->session = std::make_unique<ScreenCaptureSession>();
    if (!take->session->Start(static_cast<uint32_t>(take->display.id), take->captureCursor, monitor_lost, take->fps)) {
      return fail("permission_denied", "Le système a refusé la capture de cet écran.");
    }
  }
  take->width = take->session->Width() / 2 * 2;
  take->height = take->session->Height() / 2 * 2;
  if (take->width < 2 || take->height < 2) return fail("nothing_captured", "L'écran n'a rien renvoyé.");

  const std::optional<CapturedSoundFormat> sound = OpenSound(*take);
  // The encoder made ready ahead serves only a take of its size and rate.
  CodecContextPtr encoder = readiness_.TakeEncoder(take->width, take->height, take->fps);
  take->writer = std::make_unique<TakeWriter>();
  std::string message;
  if (!take->writer->Create(take->videoPath, take->width, take->height, take->fps, sound, message,
                            std::move(encoder))) {
    return fail("writer_failed", message);
  }
  take->sound_writer = take->writer.get();
  take->converter = std::make_unique<VideoConverter>();
  if (!take->converter->Init(device_, take->session->Width(), take->session->Height(), take->width, take->height)) {
    DiagnosticsLog("writer: colour converter not prepared; every frame will be dropped");
  }
  for (int i = 0; i < kSurfaces; ++i) {
    take->surfaces.push_back(CreateNv12Frame(take->width, take->height));
    if (!take->surfaces.back()) return fail("writer_failed", "Orvane n'a pas pu allouer la surface d'encodage.");
  }
  take->queue = std::make_unique<EncodeQueue>(kSurfaces);

  StartTracker(*take);
  file.List(take->sidecarPath);
  KeepFragments(*take);
  if (take->audio) AwaitFirstSound(*take->audio);
  // Last before the pacer starts, unless it was warmed up ahead: the processor must not settle
  // back meanwhile.
  take->writer->WarmUp();

  // The take starts with its first picture, the screen as it is now, and is answered and logged
  // from then: however late a busy machine runs the pacer, its frames are counted from here.
  take->firstPicture.reset(av_frame_alloc());
  double start = 0;
  if (!take->firstPicture || !take->session->TakeFreshFrame(NowSeconds() + kFirstPictureWaitSeconds,
                                                           take->firstPicture.get(), &start, &take->firstChanged)) {
    return fail("nothing_captured", "L'écran n'a rien renvoyé.");
  }
  times_.Begin(start);
  // From here on each frame's picture is grabbed at about that frame's time, as its sound is.
  take->session->SetFrameGrid(start, 1.0 / take->fps);
  take->tracker->BeginTake(start);
  // The journal entry's way to the disk, and the shortcut's wait for the X server, come after it.
  take->keeper->Poke();
  StartRetakeShortcut(*take);
  LogStarted(*take);

  video_path = take->videoPath;
  take->file_lock = file.Keep();
  {
    std::lock_guard lock(worker_lock_);
    take_ = std::move(take);
  }
  recording_ = true;
  encoder_thread_ = std::thread([this] { EncoderLoop(); });
  pacer_thread_ = std::thread([this] { PacerLoop(); });
  return true;
}

// The tracker made ready ahead, which already listens to the buttons, or one started now.
void TakeRecorder::StartTracker(Take& take) {
  take.tracker = readiness_.TakeTracker(take.display, take.width, take.height);
}

// Left to come up on its own thread: a marker needs the first picture anyway.
void TakeRecorder::StartRetakeShortcut(Take& take) {
  take.retake_shortcut = std::make_unique<HotkeyListener>(
      [this] {
        // The shortcut's thread; the take it marks may be ending meanwhile.
        std::lock_guard lock(worker_lock_);
        if (!recording_ || !take_ || !take_->tracker) return;
        if (auto seconds = take_->tracker->MarkRetake(); seconds && on_retake_) on_retake_(*seconds);
      },
      'R', 0x4352);
  take.retake_shortcut->StartInBackground();
}

void TakeRecorder::LogStarted(const Take& take) {
  char summary[160];
  std::snprintf(summary, sizeof summary, "take started: %dx%d @%d fps, audio=%s, curseur=%s → ", take.width,
                take.height, take.fps,
                !take.writer->hasAudio() ? "aucun" : (take.audioSourceId == "system-audio" ? "système" : "micro"),
                take.captureCursor ? "oui" : "non");
  DiagnosticsLog(summary + take.videoPath);
}

// The take's sound capture, the one opened ahead when it is for the take's source, and the format
// the file's sound track takes from it; none for a take without sound or whose capture is refused.
std::optional<CapturedSoundFormat> TakeRecorder::OpenSound(Take& take) {
  if (take.audioSourceId.empty()) return std::nullopt;
  // The sound goes to this take from its first packet on, while the take is still being set up.
  auto receiver = [this, &take](const float* samples, uint32_t frames, double seconds) {
    OnSoundSamples(take, samples, frames, seconds);
  };
  // The receiver reads the take's capture: it is the take's before it is attached.
  take.audio = readiness_.TakeSound();
  const bool ready = take.audio && take.audio->preparedFor() == take.audioSourceId;
  if (!ready || !take.audio->Attach(receiver)) {
    take.audio = std::make_unique<AudioCapture>();
    if (!take.audio->Start(take.audioSourceId, receiver)) {
      DiagnosticsLog("audio: capture refused, continuing silently");
      take.audio.reset();
      return std::nullopt;
    }
  }
  return CapturedSoundFormat{static_cast<int>(take.audio->channels()), static_cast<int>(take.audio->sampleRate())};
}

// Flushes each fragment to the disk and rewrites the sidecar beside it as the take goes.
void TakeRecorder::KeepFragments(Take& take) {
  take.keeper = std::make_unique<FragmentKeeper>(
      [this, &take, budget = RewriteBudget(kSidecarRewriteShare), journal_on_disk = false]() mutable {
        // The start's journal entry reaches the disk on the first run, poked at the first picture;
        // the take's end changes the journal only once the keeper has stopped, after that run.
        if (!std::exchange(journal_on_disk, true)) sync_journal_();
        take.writer->SyncFile();
        // A file written back is a new one: it takes the lock and the journal entry, and gets its
        // sidecar at once, as its folder may have gone with the old ones.
        const bool written_back = take.Note(take.writer->KeepFileInPlace());
        if (written_back) {
          take.file_lock = std::make_unique<TakeFileLock>(take.videoPath);
          if (!JournalLists(take.videoPath)) AddJournalEntry(take.videoPath, take.sidecarPath);
        }
        const double now = NowSeconds();
        if (!budget.Due(now) && !written_back) return;
        const double cpu = ThreadCpuSeconds();
        take.tracker->WriteSidecar(take.sidecarPath, times_.placedSeconds(), take.gaps, take.leadInSeconds,
                                   take.writer->videoChecksums());
        budget.Spent(now, ThreadCpuSeconds() - cpu);
      });
  take.writer->SetFragmentCallback([keeper = take.keeper.get()] { keeper->Poke(); });
}

// A sound server hands a new recording its first sound only once the sink has played out what it
// had already mixed (up to a second or two), and a monitor's first frame plays a little after it
// comes: the take begins once the sound's first frame is past. A stream prepared ahead is past it
// already; a new one has come this far meanwhile.
void TakeRecorder::AwaitFirstSound(const AudioCapture& audio) {
  const double deadline = NowSeconds() + kFirstSoundWaitSeconds;
  for (;;) {
    const auto first = audio.firstFrameSeconds();
    const double now = NowSeconds();
    if ((first && now >= *first + kSoundStartMarginSeconds) || !audio.running() || now >= deadline) break;
    timespec pause{0, 2'000'000};
    nanosleep(&pause, nullptr);
  }
}

std::optional<double> TakeRecorder::MarkRetake() {
  std::lock_guard lock(worker_lock_);
  if (!recording_ || !take_ || !take_->tracker) return std::nullopt;
  return take_->tracker->MarkRetake();
}

}  // namespace orvane
