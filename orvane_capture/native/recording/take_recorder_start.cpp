#include "take_recorder.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <future>
#include <utility>

#include "audio_capture.h"
#include "clock.h"
#include "diagnostics_log.h"
#include "displays.h"
#include "encode_queue.h"
#include "fragment_keeper.h"
#include "hotkey_listener.h"
#include "input_tracker.h"
#include "media_probes.h"
#include "microphone_consent.h"
#include "paths.h"
#include "screen_capture_session.h"
#include "screen_capture_support.h"
#include "rewrite_budget.h"
#include "take_journal.h"
#include "take_rewrite.h"
#include "surface_damage.h"
#include "take_writer.h"
#include "video_converter.h"

namespace orvane {
namespace {

constexpr uint64_t kLowDiskForStart = 1'073'741'823;
constexpr uint64_t kLowDiskDuringTake = 209'715'200;
// Pictures waiting for the encoder, beyond the one the pacer may repeat. The encoder's first
// frames take up to twice the frame period while it warms up, so the pool covers about 0.1 s.
constexpr int kSurfaces = 8;
// Sound values (all channels) kept while the take's first picture is not known: about 2 s.
constexpr size_t kEarlySoundValues = 2 * 48000 * 2;
// How long a start waits for the sound capture's first packet.
constexpr double kFirstSoundWaitSeconds = 2.0;
// How long a start waits for its first picture, which a working capture grabs at once.
constexpr double kFirstPictureWaitSeconds = 3.0;
// How far the first picture comes after the sound's first frame: the server's reports place the
// stream within a few milliseconds, and the first picture must not come before its sound.
constexpr double kSoundStartMarginSeconds = 0.006;
// How long a stop waits for the sound still on its way to reach the picture's end.
constexpr double kSoundTailSeconds = 0.3;
// The pacer wakes this long after each frame's time, so a picture grabbed just before that time is
// in its frame and none whose grab began after it is shown early by more than this.
constexpr double kTickLagSeconds = 0.004;
// Lines about frames lost while the encoder was behind, per take.
constexpr int kBehindLines = 10;

constexpr const char* kDiskFullMessage = "Le disque est plein. L'enregistrement s'est arrêté et la prise a été conservée.";
constexpr const char* kFolderWrittenBackNotice =
    "Le dossier des prises a disparu pendant l'enregistrement : Orvane l'a recréé et y a réécrit la prise.";
constexpr const char* kFileWrittenBackNotice =
    "Le fichier de la prise a disparu pendant l'enregistrement : Orvane l'a réécrit à son emplacement.";
constexpr const char* kTakeLostMessage =
    "Le fichier de la prise a disparu pendant l'enregistrement et n'a pas pu être réécrit : la prise est perdue.";
// Marks the result of a take whose file could not be written back; the callers say it in French.
constexpr const char* kFileLostCode = "file_lost";

void SleepUntil(const timespec& deadline) {
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

timespec MonotonicAt(double seconds) {
  timespec time{};
  time.tv_sec = static_cast<time_t>(std::floor(seconds));
  time.tv_nsec = static_cast<long>((seconds - std::floor(seconds)) * 1e9);
  return time;
}

timespec Advance(timespec time, long nanoseconds) {
  time.tv_nsec += nanoseconds;
  while (time.tv_nsec >= 1'000'000'000) {
    time.tv_nsec -= 1'000'000'000;
    ++time.tv_sec;
  }
  return time;
}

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

// Told with a take whose file went to the temporary folder because no Videos folder could be made.
std::string TemporaryFolderNotice(const std::string& video_path) {
  if (!TakesInTemporaryFolder(video_path)) return {};
  const size_t separator = video_path.rfind('/');
  return "Le dossier Vidéos n'a pas pu être créé : la prise est enregistrée dans le dossier temporaire " +
         video_path.substr(0, separator) + ", qui peut être vidé au redémarrage.";
}

// What an interruption says of its cause when the take it ended could not be kept.
std::string CauseWithoutTake(const std::string& code) {
  if (code == "disk_full") return "Le disque est plein. L'enregistrement s'est arrêté.";
  if (code == "stream_stopped") return "L'écran enregistré n'est plus disponible.";
  return "L'encodeur s'est arrêté.";
}

// The frames whose times come before `seconds` into the take.
int64_t FramesBefore(double seconds, int fps) { return static_cast<int64_t>(std::ceil(seconds * fps - 1e-9)); }

// One notice after another, in one text.
std::string Joined(std::string first, const std::string& second) {
  if (second.empty()) return first;
  return first.empty() ? second : first + " " + second;
}

}  // namespace

// Everything that lives for one take, from its start to the end of its finalisation.
struct TakeRecorder::Take {
  int fps = 60;
  int width = 0;
  int height = 0;
  double leadInSeconds = 0;
  std::string videoPath;
  std::string sidecarPath;
  bool reservedName = false;  // the default name was reserved by creating the empty file
  DisplayInfo display;
  std::string audioSourceId;
  bool captureCursor = true;

  std::unique_ptr<ScreenCaptureSession> session;
  std::unique_ptr<AudioCapture> audio;
  std::unique_ptr<TakeWriter> writer;
  // The writer, for the sound thread, once it exists.
  std::atomic<TakeWriter*> sound_writer{nullptr};
  std::unique_ptr<VideoConverter> converter;
  std::vector<FramePtr> surfaces;
  std::unique_ptr<EncodeQueue> queue;
  std::unique_ptr<InputTracker> tracker;
  std::unique_ptr<HotkeyListener> retake_shortcut;
  std::unique_ptr<TakeFileLock> file_lock;
  // The screen at the take's start, frame 0, with what it changed since the capture began.
  FramePtr firstPicture;
  DamageRegion firstChanged;
  std::vector<TakeGap> gaps;
  // Sound packets (frames, capture time) from before the first picture; the sound thread's only.
  std::vector<float> early_sound;
  std::vector<std::pair<uint32_t, double>> early_packets;
  // Flushes each fragment to the disk and rewrites the sidecar beside it, so a take cut short by a
  // crash keeps its cursor path and marks up to its last fragment.
  std::unique_ptr<FragmentKeeper> keeper;
  // The file's name stopped leading to it during the take, and it was written back; the keeper's,
  // then the finalisation's.
  bool folderMadeAgain = false;
  bool fileWrittenBack = false;
  bool lostLogged = false;

  // Notes where the file stands; true when it has just been written back.
  bool Note(TakeFile::Place place) {
    folderMadeAgain = folderMadeAgain || place == TakeFile::Place::kFolderMadeAgain;
    fileWrittenBack = fileWrittenBack || place == TakeFile::Place::kWrittenBack;
    if (place == TakeFile::Place::kInPlace || (place == TakeFile::Place::kLost && std::exchange(lostLogged, true))) {
      return false;
    }
    const char* what = place == TakeFile::Place::kLost ? "take: the file disappeared and could not be written back — "
                                                       : "take: the file disappeared and was written back — ";
    DiagnosticsLog(what + videoPath);
    return place != TakeFile::Place::kLost;
  }
  std::string WrittenBackNotice() const {
    return folderMadeAgain ? kFolderWrittenBackNotice : fileWrittenBack ? kFileWrittenBackNotice : "";
  }
};

// What is left of a take once its captures and writer are gone: rewriting its file with the index
// first, then letting the journal go.
struct TakeRecorder::Ending {
  RecordingTake result;
  bool interrupted = false;
  bool rewrite = false;
  int64_t captured = 0;
  int64_t replaced = 0;
  int64_t late = 0;
  // Kept until the rewrite has ended, so that recovery in another copy of the program leaves it be.
  std::unique_ptr<TakeFileLock> file_lock;
};

TakeRecorder::TakeRecorder() { device_.Create(); }

TakeRecorder::~TakeRecorder() { Shutdown(); }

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

void TakeRecorder::PrepareSound(const std::string& source_id) {
  if (source_id.empty()) {
    ready_sound_.reset();
    return;
  }
  // Opened again even for the same source: the default sink, whose monitor it records, may have changed.
  ready_sound_ = std::make_unique<AudioCapture>();
  if (!ready_sound_->Prepare(source_id)) ready_sound_.reset();
}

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
  ClaimPath(take->videoPath);
  if (FreeDiskBytes(take->videoPath) <= kLowDiskForStart) {
    FailStart(*take);
    return fail("disk_space_low", "Il n'y a pas assez d'espace disque pour un enregistrement.");
  }
  take->audioSourceId = options.audioSourceId;
  const bool wants_sound = !take->audioSourceId.empty();
  if (wants_sound && take->audioSourceId != "system-audio" && !MicrophonePermitted()) {
    FailStart(*take);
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
  {
    std::lock_guard lock(timing_lock_);
    video_start_ = 0;
    stop_at_ = 0;
    encoded_seconds_ = 0;
  }
  frames_written_ = 0;
  frames_dropped_ = 0;
  frames_late_ = 0;

  take->session = std::make_unique<ScreenCaptureSession>();
  if (!take->session->Start(static_cast<uint32_t>(take->display.id), take->captureCursor,
                            [this] {
                              InterruptTake("stream_stopped",
                                            "L'écran enregistré n'est plus disponible. La prise a été conservée.");
                            },
                            take->fps)) {
    FailStart(*take);
    return fail("permission_denied", "Le système a refusé la capture de cet écran.");
  }
  take->width = take->session->Width() / 2 * 2;
  take->height = take->session->Height() / 2 * 2;
  if (take->width < 2 || take->height < 2) {
    FailStart(*take);
    return fail("nothing_captured", "L'écran n'a rien renvoyé.");
  }

  std::optional<CapturedSoundFormat> sound;
  if (wants_sound) {
    // The sound goes to this take from its first packet on, while the take is still being set up.
    auto receiver = [this, &take = *take](const float* samples, uint32_t frames, double seconds) {
      OnSoundSamples(take, samples, frames, seconds);
    };
    // The receiver reads the take's capture: it is the take's before it is attached.
    take->audio = std::move(ready_sound_);
    const bool ready = take->audio && take->audio->preparedFor() == take->audioSourceId;
    if (!ready || !take->audio->Attach(receiver)) {
      take->audio = std::make_unique<AudioCapture>();
      if (!take->audio->Start(take->audioSourceId, receiver)) {
        DiagnosticsLog("audio: capture refused, continuing silently");
        take->audio.reset();
      }
    }
    if (take->audio) {
      sound = CapturedSoundFormat{static_cast<int>(take->audio->channels()),
                                  static_cast<int>(take->audio->sampleRate())};
    }
  }

  take->writer = std::make_unique<TakeWriter>();
  std::string message;
  if (!take->writer->Create(take->videoPath, take->width, take->height, take->fps, sound, message)) {
    FailStart(*take);
    return fail("writer_failed", message);
  }
  take->sound_writer = take->writer.get();
  take->converter = std::make_unique<VideoConverter>();
  if (!take->converter->Init(device_, take->session->Width(), take->session->Height(), take->width, take->height)) {
    DiagnosticsLog("writer: colour converter not prepared; every frame will be dropped");
  }
  for (int i = 0; i < kSurfaces; ++i) {
    take->surfaces.push_back(CreateNv12Frame(take->width, take->height));
    if (!take->surfaces.back()) {
      FailStart(*take);
      return fail("writer_failed", "Orvane n'a pas pu allouer la surface d'encodage.");
    }
  }
  take->queue = std::make_unique<EncodeQueue>(kSurfaces);

  take->tracker = std::make_unique<InputTracker>(take->display.id, take->display.monitor, take->width, take->height,
                                                 take->display.scaleFactor);
  take->tracker->Start();
  take->retake_shortcut = std::make_unique<HotkeyListener>(
      [this] {
        // The shortcut's thread; the take it marks may be ending meanwhile.
        std::lock_guard lock(worker_lock_);
        if (!recording_ || !take_ || !take_->tracker) return;
        if (auto seconds = take_->tracker->MarkRetake(); seconds && on_retake_) on_retake_(*seconds);
      },
      'R', 0x4352);
  take->retake_shortcut->Start();

  take->file_lock = std::make_unique<TakeFileLock>(take->videoPath);
  AddJournalEntry(take->videoPath, take->sidecarPath);

  take->keeper = std::make_unique<FragmentKeeper>(
      [this, &take = *take, budget = RewriteBudget(kSidecarRewriteShare)]() mutable {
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
        double seconds;
        {
          std::lock_guard lock(timing_lock_);
          seconds = encoded_seconds_;
        }
        take.tracker->WriteSidecar(take.sidecarPath, seconds, take.gaps, take.leadInSeconds,
                                   take.writer->videoChecksums());
        budget.Spent(now, ThreadCpuSeconds() - cpu);
      });
  take->writer->SetFragmentCallback([keeper = take->keeper.get()] { keeper->Poke(); });

  if (take->audio) {
    // A sound server hands a new recording its first sound only once the sink has played out
    // what it had already mixed (up to a second or two), and a monitor's first frame plays
    // a little after it comes: the take begins once the sound's first frame is past. A stream
    // prepared ahead is past it already; a new one has come this far meanwhile.
    const double deadline = NowSeconds() + kFirstSoundWaitSeconds;
    for (;;) {
      const auto first = take->audio->firstFrameSeconds();
      const double now = NowSeconds();
      if ((first && now >= *first + kSoundStartMarginSeconds) || !take->audio->running() || now >= deadline) break;
      timespec pause{0, 2'000'000};
      nanosleep(&pause, nullptr);
    }
  }
  // Last before the pacer starts: the processor must not settle back meanwhile.
  take->writer->WarmUp();

  // The take starts with its first picture, the screen as it is now, and is answered and logged
  // from then: however late a busy machine runs the pacer, its frames are counted from here.
  take->firstPicture.reset(av_frame_alloc());
  double start = 0;
  if (!take->firstPicture || !take->session->TakeFreshFrame(NowSeconds() + kFirstPictureWaitSeconds,
                                                           take->firstPicture.get(), &start, &take->firstChanged)) {
    FailStart(*take);
    return fail("nothing_captured", "L'écran n'a rien renvoyé.");
  }
  {
    std::lock_guard lock(timing_lock_);
    video_start_ = start;
  }
  // From here on each frame's picture is grabbed at about that frame's time, as its sound is.
  take->session->SetFrameGrid(start, 1.0 / take->fps);
  take->tracker->BeginTake(start);
  char summary[160];
  std::snprintf(summary, sizeof summary, "take started: %dx%d @%d fps, audio=%s, curseur=%s → ", take->width,
                take->height, take->fps,
                !take->writer->hasAudio() ? "aucun" : (take->audioSourceId == "system-audio" ? "système" : "micro"),
                take->captureCursor ? "oui" : "non");
  DiagnosticsLog(summary + take->videoPath);

  video_path = take->videoPath;
  {
    std::lock_guard lock(worker_lock_);
    take_ = std::move(take);
  }
  recording_ = true;
  encoder_thread_ = std::thread([this] { EncoderLoop(); });
  pacer_thread_ = std::thread([this] { PacerLoop(); });
  return true;
}

// Undoes what a refused start made: its captures and listeners, its journal entry, and the file
// that its writer made or that reserved its name.
void TakeRecorder::FailStart(Take& take) {
  if (take.keeper) take.keeper->Stop();
  if (take.retake_shortcut) take.retake_shortcut->Stop();
  if (take.tracker) take.tracker->Stop();
  if (take.audio) take.audio->Stop();
  if (take.session) take.session->Stop();
  take.writer.reset();
  const bool listed = take.file_lock != nullptr;
  if (listed) {
    RemoveJournalEntry(take.videoPath);
    take.file_lock.reset();
  }
  if (take.reservedName || listed) std::remove(take.videoPath.c_str());
  ReleasePath();
}

void TakeRecorder::OnSoundSamples(Take& take, const float* samples, uint32_t frames, double seconds) {
  double start;
  {
    std::lock_guard lock(timing_lock_);
    start = video_start_;
  }
  TakeWriter* writer = take.sound_writer;
  const size_t values = size_t{frames} * take.audio->channels();
  // Sound that comes before the first picture is known is kept until it is, then placed by its time.
  if (start <= 0 || writer == nullptr) {
    if (take.early_sound.size() + values <= kEarlySoundValues) {
      take.early_sound.insert(take.early_sound.end(), samples, samples + values);
      take.early_packets.emplace_back(frames, seconds);
    }
    return;
  }
  if (!take.early_packets.empty()) {
    const float* early = take.early_sound.data();
    for (const auto& [count, time] : take.early_packets) {
      writer->WriteAudioSamples(early, static_cast<int>(count), time - start);
      early += size_t{count} * take.audio->channels();
    }
    take.early_packets.clear();
    take.early_sound.clear();
  }
  writer->WriteAudioSamples(samples, static_cast<int>(frames), seconds - start);
}

// Brings `surface` up to the newest picture: only what changed since the picture it holds, unless
// that is most of the screen anyway. The surface is one the encoder does not hold.
bool TakeRecorder::ConvertInto(Take& take, const AVFrame& picture, int surface, SurfaceDamage& damage,
                               long long whole_area) {
  AVFrame& target = *take.surfaces[surface];
  const std::optional<DamageRegion> needed = damage.Needed(surface);
  bool converted;
  if (needed && needed->area() * 2 < whole_area) {
    converted = take.converter->ConvertRegions(picture, target, needed->AlignedFor(take.width, take.height).rects());
  } else {
    converted = take.converter->Convert(picture, target, SourceRect{0, 0, take.width, take.height});
  }
  if (converted) {
    damage.Converted(surface);
  } else {
    damage.Lost(surface);
  }
  return converted;
}

void TakeRecorder::PacerLoop() {
  Take& take = *take_;
  const int fps = take.fps;
  const long period = 1'000'000'000L / fps;
  double start;
  {
    std::lock_guard lock(timing_lock_);
    start = video_start_;
  }
  // The frame each picture is for: grabs on the frame grid begin a few milliseconds around their
  // frame's time.
  const auto frame_of = [&](double began) { return std::llround((began - start) * fps); };
  // The last frame whose time comes before `seconds`.
  const auto last_before = [&](double seconds) { return FramesBefore(seconds - start, fps) - 1; };

  FramePtr captured = std::move(take.firstPicture);
  DamageRegion changed;
  SurfaceDamage damage(static_cast<int>(take.surfaces.size()));
  const long long whole_area = static_cast<long long>(take.width) * take.height;
  int64_t next_frame = 0;
  int frames_since_disk_check = 0;
  int64_t behind = 0;  // frames left out since the encoder last had a free surface
  // The frames last left out for want of a free surface, while none came after them.
  int64_t late_from = -1;
  int64_t late_through = -1;
  const int64_t reordered = take.writer->reorderedFrames();
  int behind_lines = 0;
  // The surface of the last picture placed, and when that picture's grab began.
  int shown_surface = -1;
  double shown_began = -1;
  double taken_began = start;  // the picture of the last hand-over

  if (!take.writer->Begin()) {
    InterruptTake("writer_failed", "L'encodeur n'a pas démarré. Rien n'a été enregistré.");
    take.queue->Close();
    return;
  }
  // Frame 0 is the take's first picture, whatever newer ones a late first tick finds.
  damage.Taken(take.firstChanged);
  const auto first_surface = take.queue->FreeSurface(damage.holds());
  if (first_surface && ConvertInto(take, *captured, *first_surface, damage, whole_area)) {
    shown_surface = *first_surface;
    shown_began = start;
  } else {
    DiagnosticsLog("encoder: colour conversion refused the frame");
  }
  bool fresh = false;  // `captured` holds a picture not placed yet
  const auto tell_behind = [&] {
    DiagnosticsLog("encoder: the encoder fell behind; the previous picture was held for " + std::to_string(behind) +
                   " frames");
  };

  // Frames `next_frame` to `last`: up to the frame of the newest picture they show the picture
  // already placed, from it on the newest. While the encoder holds every surface the newest
  // picture is lost: its frames are left out, and the picture before plays on in the file.
  const auto place = [&](int64_t last) {
    const auto push = [&](int surface, int64_t first, int64_t end, bool repeat) {
      if (first > end) return;
      if (surface < 0) {
        frames_dropped_ += end - first + 1;
      } else {
        take.queue->Push({surface, first, end, repeat});
        late_through = -1;
      }
    };
    const int64_t from = fresh ? std::clamp<int64_t>(frame_of(taken_began), next_frame, last + 1) : last + 1;
    if (from > last) {
      push(shown_surface, next_frame, last, next_frame > 0);
      return;
    }
    push(shown_surface, next_frame, from - 1, next_frame > 0);
    const auto free_surface = take.queue->FreeSurface(damage.holds());
    if (!free_surface) {
      // The take's first frames are written whatever they show.
      const int64_t lost_from = std::max(from, reordered + 1);
      push(shown_surface, from, lost_from - 1, true);
      if (lost_from > last) return;
      behind += last - lost_from + 1;
      frames_late_ += last - lost_from + 1;
      frames_dropped_ += last - lost_from + 1;
      if (late_through < 0) late_from = lost_from;
      late_through = last;
      return;
    }
    if (behind > 0 && behind_lines++ < kBehindLines) tell_behind();
    behind = 0;
    fresh = false;
    if (ConvertInto(take, *captured, *free_surface, damage, whole_area)) {
      shown_surface = *free_surface;
      shown_began = taken_began;
      push(shown_surface, from, last, false);
    } else {
      if (frames_dropped_ == 0) DiagnosticsLog("encoder: colour conversion refused the frame");
      if (shown_surface == *free_surface) shown_surface = -1;
      push(-1, from, last, false);
    }
  };
  // The newest picture; one not placed yet, or newer than the one placed, is fresh.
  const auto take_latest = [&] {
    double capture_time = 0;
    double began = 0;
    if (!take.session->TakeLatestFrame(captured.get(), &capture_time, &changed, &began)) {
      fresh = false;
    } else if (began != taken_began) {
      taken_began = began;
      damage.Taken(changed);
      fresh = began != shown_began;
    }
  };
  const auto written_up_to = [&](int64_t last) {
    std::lock_guard lock(timing_lock_);
    encoded_seconds_ = static_cast<double>(last + 1) / fps;
  };

  timespec next = MonotonicAt(start + kTickLagSeconds);
  bool ended_here = false;
  while (recording_) {
    SleepUntil(next);
    const double tick = static_cast<double>(next.tv_sec) + static_cast<double>(next.tv_nsec) / 1e9;
    next = Advance(next, period);
    if (!recording_) break;
    double stop;
    {
      std::lock_guard lock(timing_lock_);
      stop = stop_at_;
    }
    int64_t last_due = static_cast<int64_t>(fps * (NowSeconds() - start));
    if (stop > 0) last_due = std::min(last_due, last_before(stop));
    // Ticks follow the take's frame times.
    next = MonotonicAt(start + static_cast<double>(std::max(last_due, next_frame - 1) + 1) / fps + kTickLagSeconds);
    if (last_due < next_frame) continue;
    last_due = std::min(last_due, next_frame + 2 * static_cast<int64_t>(fps));
    const int64_t due = last_due - next_frame + 1;
    if (take.writer->diskFull()) {
      InterruptTake("disk_full", kDiskFullMessage);
      ended_here = true;
      break;
    }

    // A grab under way now is for this tick's frame, the next frame's starting just before its own
    // time; a quarter of a period is left for this tick's work.
    take.session->AwaitGrabUnderWay(tick - kTickLagSeconds + 0.75 / fps);
    take_latest();
    place(last_due);
    written_up_to(last_due);
    next_frame = last_due + 1;
    frames_since_disk_check += static_cast<int>(due);
    if (frames_since_disk_check >= fps) {
      frames_since_disk_check = 0;
      // Asked of the open file: a folder deleted meanwhile is not a full disk.
      if (take.writer->FreeDiskBytes() < kLowDiskDuringTake) {
        InterruptTake("disk_full", kDiskFullMessage);
        ended_here = true;
        break;
      }
    }
  }
  if (!ended_here) {
    // A stop's take lasts up to the stop, however late this thread got there.
    double stop;
    {
      std::lock_guard lock(timing_lock_);
      stop = stop_at_;
    }
    const int64_t last = stop > 0 ? last_before(stop) : next_frame - 1;
    if (last >= next_frame) {
      take_latest();
      place(last);
      written_up_to(last);
      next_frame = last + 1;
    }
  }
  // The take's last frames are written even when their picture was lost, so that the file lasts
  // as long as the take.
  if (late_through == next_frame - 1 && shown_surface >= 0) {
    const int64_t kept_from = std::max(late_from, late_through - reordered);
    frames_late_ -= late_through - kept_from + 1;
    frames_dropped_ -= late_through - kept_from + 1;
    take.queue->Push({shown_surface, kept_from, late_through, true});
  }
  av_frame_unref(captured.get());
  if (behind > 0 && behind_lines < kBehindLines) tell_behind();
  take.queue->Close();
}

void TakeRecorder::EncoderLoop() {
  Take& take = *take_;
  bool failed = false;
  // A frame that repeats the picture before is left out once the encoder runs this far behind the
  // pacer: the picture before plays on in the file, and a stop never waits for a backlog.
  // The take's first and last frames are written whatever they show (TakeWriter::reorderedFrames).
  const int64_t reordered = take.writer->reorderedFrames();
  const int64_t late_frames = std::max<int64_t>(take.fps / 4, reordered + 1);
  const auto late = [&](int64_t frame) {
    const std::optional<int64_t> queued = take.queue->QueuedThrough();
    return frame > reordered && queued && *queued - frame >= late_frames;
  };
  while (auto job = take.queue->Pop()) {
    for (int64_t i = job->first; i <= job->last; ++i) {
      if (failed) {
        ++frames_dropped_;
      } else if ((job->repeat || i > job->first) && late(i)) {
        ++frames_dropped_;
        ++frames_late_;
      } else if (take.writer->WriteVideoFrame(*take.surfaces[job->surface], i)) {
        ++frames_written_;
      } else {
        failed = true;
        ++frames_dropped_;
        if (take.writer->diskFull()) {
          InterruptTake("disk_full", kDiskFullMessage);
        } else {
          InterruptTake("writer_failed", "L'encodeur s'est arrêté. La prise a été conservée jusqu'à cet instant.");
        }
      }
    }
    take.queue->Done(*job);
  }
}

namespace {

// A stop's answer from its finished take.
std::optional<RecordingTake> StopOutcome(RecordingTake take, Interruption& error) {
  if (take.frameCount == 0) {
    std::remove(take.videoPath.c_str());
    std::remove(take.metadataPath.c_str());
    error = {"nothing_captured", "L'écran n'a renvoyé aucune image."};
    return std::nullopt;
  }
  if (take.interruptionCode == kFileLostCode) {
    error = {"writer_failed", kTakeLostMessage};
    return std::nullopt;
  }
  if (!take.interruptionCode.empty()) {
    error = {"writer_failed", "La prise n'a pas pu être terminée : le fichier est illisible."};
    return std::nullopt;
  }
  take.interruptionMessage = Joined(take.interruptionMessage, TemporaryFolderNotice(take.videoPath));
  return take;
}

}  // namespace

void TakeRecorder::StopTake(StopCallback done) {
  double stop;
  {
    // The take lasts up to now: its pacer writes the frames before this moment, however late it runs.
    std::lock_guard lock(timing_lock_);
    stop = NowSeconds();
    if (recording_) stop_at_ = stop;
  }
  if (!recording_.exchange(false)) {
    done(std::nullopt, Interruption{"not_recording", "Aucun enregistrement en cours."});
    return;
  }
  EndSoundWithFramesBefore(stop);
  auto ending = std::make_shared<Ending>(EndTake(false));
  const auto settle = [this, ending, done = std::move(done)] {
    Interruption error;
    std::optional<RecordingTake> take = StopOutcome(SettleTake(*ending), error);
    done(std::move(take), error);
  };
  if (!ending->rewrite) {
    settle();
    ReleasePath();
    return;
  }
  {
    std::lock_guard lock(rewrite_lock_);
    rewriting_.insert(ending->result.videoPath);
    recording_path_.clear();
  }
  rewrite_workers_.Start([this, settle, video_path = ending->result.videoPath] {
    settle();
    {
      std::lock_guard lock(rewrite_lock_);
      rewriting_.erase(video_path);
    }
    rewrite_ended_.notify_all();
  });
}

std::optional<RecordingTake> TakeRecorder::StopTake(Interruption& error) {
  std::promise<std::optional<RecordingTake>> outcome;
  StopTake([&](std::optional<RecordingTake> take, const Interruption& told) {
    error = told;
    outcome.set_value(std::move(take));
  });
  return outcome.get_future().get();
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

// The take ends with the frames due before `seconds`, and so does its sound, whatever the encoder
// has yet to write: what is captured from then on stays out of the take.
void TakeRecorder::EndSoundWithFramesBefore(double seconds) {
  double start;
  {
    std::lock_guard lock(timing_lock_);
    start = video_start_;
  }
  take_->writer->EndAudioAt(static_cast<double>(FramesBefore(seconds - start, take_->fps)) / take_->fps);
}

// Shared by interruption and destruction. An unfinished file is told by a non-empty interruption
// code on the result ("writer_failed"), which the callers replace by their own.
RecordingTake TakeRecorder::FinalizeTake(bool interrupted) {
  Ending ending = EndTake(interrupted);
  RecordingTake take = SettleTake(ending);
  ReleasePath();
  return take;
}

// The take's threads, captures and writer end, and its sidecar is written; a stop's caller waits
// for this much only.
TakeRecorder::Ending TakeRecorder::EndTake(bool interrupted) {
  for (std::thread* thread : {&pacer_thread_, &encoder_thread_}) {
    if (!thread->joinable()) continue;
    if (thread->get_id() == std::this_thread::get_id()) {
      thread->detach();
    } else {
      thread->join();
    }
  }
  Take& take = *take_;
  double duration;
  {
    std::lock_guard lock(timing_lock_);
    duration = encoded_seconds_;
  }
  if (take.audio) {
    // The sound lags the picture by the capture's latency: its tail is awaited, what comes after
    // the last picture is left out.
    take.writer->EndAudioAt(duration);
    const double deadline = NowSeconds() + kSoundTailSeconds;
    while (take.audio->running() && take.writer->audioEnd() < duration - 0.001 && NowSeconds() < deadline) {
      timespec pause{0, 5'000'000};
      nanosleep(&pause, nullptr);
    }
    take.audio->Stop();
  }
  std::unique_ptr<HotkeyListener> shortcut;
  {
    // Stopped outside the lock: its callback takes the lock, and Stop waits for the callback.
    std::lock_guard lock(worker_lock_);
    shortcut = std::move(take.retake_shortcut);
  }
  if (shortcut) shortcut->Stop();
  take.tracker->Stop();
  take.session->Stop();
  take.keeper->Stop();

  Ending ending;
  ending.interrupted = interrupted;
  RecordingTake& result = ending.result;
  result.videoPath = take.videoPath;
  result.metadataPath = take.sidecarPath;
  result.width = take.width;
  result.height = take.height;
  result.frameCount = frames_written_;
  result.droppedCount = frames_dropped_;
  result.durationSeconds = duration;
  const bool finished = take.writer->Finish(result.durationSeconds);
  if (!finished && result.frameCount > 0) {
    // A file that could not be finished (a full disk) still plays up to its last fragment: the
    // take is what it holds.
    const VideoFacts facts = ProbeVideoFile(take.videoPath);
    const WholeVideoSamples pictures = facts.ok ? CountWholeVideoSamples(take.videoPath) : WholeVideoSamples{};
    if (pictures.count > 0) {
      result.frameCount = pictures.count;
      result.durationSeconds = pictures.endSeconds;
    } else {
      result.interruptionCode = "writer_failed";
    }
  }
  result.hasAudio = take.writer->hasAudio() && take.writer->audioWritten() && take.audio &&
                    take.audio->capturedFrames() > 0;
  take.Note(take.writer->finishedPlace());
  const bool lost = take.writer->finishedPlace() == TakeFile::Place::kLost;
  if (lost) {
    result.interruptionCode = kFileLostCode;
    std::remove(take.sidecarPath.c_str());
  } else {
    take.tracker->WriteSidecar(take.sidecarPath, result.durationSeconds, take.gaps, take.leadInSeconds,
                               take.writer->videoChecksums());
    result.interruptionMessage = take.WrittenBackNotice();
    ending.rewrite = result.frameCount > 0;
  }

  ending.captured = take.session->Captured();
  ending.replaced = take.session->Replaced();
  ending.late = frames_late_;
  ending.file_lock = std::move(take.file_lock);
  result.audioLost = take.audio && take.audio->deviceLost();
  std::unique_ptr<Take> ended;
  {
    std::lock_guard lock(worker_lock_);
    ended = std::move(take_);
  }
  ended.reset();
  return ending;
}

// Before the journal lets the take go: a crash during the rewrite leaves it in fragments, and
// listed for recovery.
RecordingTake TakeRecorder::SettleTake(Ending& ending) {
  RecordingTake& result = ending.result;
  const bool no_room = ending.rewrite && RewriteWithIndexFirst(result.videoPath) == TakeRewrite::kNoRoom;
  ending.file_lock.reset();
  if (no_room) {
    KeepListedForItsRewrite(result.videoPath);
    awaiting_room_.Add(result.videoPath);
  } else {
    RemoveJournalEntry(result.videoPath);
  }

  char summary[256];
  std::snprintf(summary, sizeof summary,
                "take %s: %.2f s, %lld images ecrites, %lld capturees, %lld remplacees, %lld perdues, audio=%s%s",
                ending.interrupted ? "interrompue" : "terminée", result.durationSeconds,
                static_cast<long long>(result.frameCount), static_cast<long long>(ending.captured),
                static_cast<long long>(ending.replaced), static_cast<long long>(result.droppedCount),
                result.hasAudio ? "oui" : "non", result.audioLost ? ", son perdu en cours de prise" : "");
  std::string line = summary;
  if (ending.late > 0) line += ", dont " + std::to_string(ending.late) + " laissées par l'encodeur en retard";
  DiagnosticsLog(line);
  return result;
}

std::optional<double> TakeRecorder::MarkRetake() {
  std::lock_guard lock(worker_lock_);
  if (!recording_ || !take_ || !take_->tracker) return std::nullopt;
  return take_->tracker->MarkRetake();
}

RecorderSnapshot TakeRecorder::Snapshot() const {
  RecorderSnapshot snapshot;
  snapshot.isRecording = recording_;
  snapshot.frameCount = frames_written_;
  snapshot.droppedCount = frames_dropped_;
  {
    std::lock_guard lock(timing_lock_);
    snapshot.elapsedSeconds = encoded_seconds_;
  }
  std::lock_guard lock(worker_lock_);
  if (take_ && take_->audio && take_->audio->running()) snapshot.audioLevel = take_->audio->level();
  return snapshot;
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
