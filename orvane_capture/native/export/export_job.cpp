/*
 * Carries an export from the take on disk to a finished file, either by remuxing the take
 * unchanged or by encoding picture and sound anew. Run probes the take, fixes the kept ranges,
 * checks the output names and then picks one of the two ways. Both write to a temporary name and
 * rename it at the end, so an export that fails or is cancelled before then leaves an existing
 * output as it was. When encoding, the sound is prepared on a second thread against planned
 * picture lengths, and a third may check the take's data. Both are joined before their results are
 * read.
 */
#include "export_job.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include <orvane_capture/native/foundation/diagnostics_log.h>
#include "export_audio_pass.h"
#include <orvane_capture/native/foundation/media_types.h>
#include <orvane_capture/native/foundation/paths.h>
#include <orvane_capture/native/foundation/unique_fd.h>
#include "source_reader.h"
#include "take_remux.h"

namespace orvane {
namespace {

constexpr int kVerticalWidth = 1080;
constexpr int kVerticalHeight = 1920;
constexpr double kShortestRange = 0.001;

// Rounds half the side and doubles it, so the result is even and at least 2: 853.33 gives 427 and
// then 854.
int EvenSide(double side) { return std::max(2, 2 * static_cast<int>(std::round(side / 2))); }

// The presets set the long side, whichever way the picture lies. The divisor must not be 0, which
// ScaledOutputSize checks before it calls this.
double ResolutionFactor(ExportResolution resolution, int longSide) {
  switch (resolution) {
    case ExportResolution::reduced:
      return 2.0 / 3.0;
    case ExportResolution::hd720:
      return 1280.0 / longSide;
    case ExportResolution::hd1080:
      return 1920.0 / longSide;
    case ExportResolution::qhd1440:
      return 2560.0 / longSide;
    case ExportResolution::uhd4k:
      return 3840.0 / longSide;
    case ExportResolution::uhd5k:
      return 5120.0 / longSide;
    case ExportResolution::source:
      break;
  }
  return 1;
}

int64_t WholeMilliseconds(double seconds) { return std::llround(seconds * 1000); }

// The same file, whatever the path's spelling: a link or another name of the take counts too.
bool SameFile(const std::string& a, const std::string& b) {
  // False when either path cannot be read, so an output that does not exist yet does not count as
  // the take.
  struct stat first {};
  struct stat second {};
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

void DeleteFile(const std::string& path) { ::unlink(path.c_str()); }

uint64_t FileBytes(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

}  // namespace

// A vertical 1080x1920 base at uhd4k has a factor of 3840 / 1920 = 2 and becomes 2160x3840. A base
// without a positive side is returned unchanged.
VideoSize ScaledOutputSize(ExportResolution resolution, int baseWidth, int baseHeight) {
  const int longSide = std::max(baseWidth, baseHeight);
  if (longSide <= 0) return {baseWidth, baseHeight};
  const double factor = ResolutionFactor(resolution, longSide);
  return {EvenSide(baseWidth * factor), EvenSide(baseHeight * factor)};
}

bool ScalesUp(ExportResolution resolution, int baseWidth, int baseHeight) {
  if (std::max(baseWidth, baseHeight) <= 0) return false;
  return ScaledOutputSize(resolution, baseWidth, baseHeight).width > baseWidth;
}

VideoSize ExportBaseSize(const ExportSettings& settings, const MasterInfo& master) {
  if (settings.format == ExportFormat::vertical) return {kVerticalWidth, kVerticalHeight};
  return {master.width, master.height};
}

// No segments means the whole take, while an empty result means that nothing of the take is left.
// Ranges keep the order given and are not merged. In a take of 10 seconds, a segment from 8 to 12
// becomes 8 to 10, and one from 11 to 12 collapses to nothing and is dropped.
std::vector<KeptRange> ClampKeptRanges(const std::vector<ExportSegment>& segments, double takeSeconds) {
  const double length = std::max(takeSeconds, 0.0);
  if (segments.empty()) return {KeptRange{0, length}};
  std::vector<KeptRange> ranges;
  for (const ExportSegment& segment : segments) {
    const KeptRange range{std::clamp(segment.start, 0.0, length), std::clamp(segment.end, 0.0, length)};
    if (range.end - range.start > kShortestRange) ranges.push_back(range);
  }
  return ranges;
}

// The exact step wins over the whole-number rate, which is only a rounded value for rates such as
// 29.97.
double FrameStep(const MasterInfo& master) {
  return master.frameSeconds > 0 ? master.frameSeconds : 1.0 / std::max(master.fps, 1);
}

// Takes the seconds kept from the first range through this one, not the length of this range, so
// rounding errors do not add up. The lower bound keeps a range from having a negative number of
// frames.
int64_t RangeEndFrame(int64_t firstFrame, double keptThroughSeconds, double frameStep) {
  return std::max<int64_t>(firstFrame, std::llround(keptThroughSeconds / frameStep));
}

// With a step of 0.1 and three ranges of 0.14 seconds, the ends at 1.4, 2.8 and 4.2 steps round to
// frames 1, 3 and 4. The ranges get 1, 2 and 1 frames, where rounding each alone would give 3
// frames in all and lose one.
std::vector<double> PlannedPictureSeconds(const std::vector<KeptRange>& ranges, double frameStep) {
  std::vector<double> seconds;
  int64_t first = 0;
  double kept = 0;
  for (const KeptRange& range : ranges) {
    kept += range.end - range.start;
    const int64_t end = RangeEndFrame(first, kept, frameStep);
    seconds.push_back(static_cast<double>(end - first) * frameStep);
    first = end;
  }
  return seconds;
}

bool IsNeutralVoice(const ExportSettings& settings) {
  return settings.audioGainDb == 0 && !settings.denoise && settings.audioStyle == ExportAudioStyle::none;
}

// True when the settings ask for no change to the take. Following the cursor counts only with a
// zoom above 1, and leaving out the sound only when the take has some. A segment list rules the
// copy out even if it spans the whole take.
bool IsPlainCopy(const ExportSettings& settings, const MasterInfo& master) {
  return settings.format == ExportFormat::native && !(settings.followCursor && settings.zoom > 1) &&
         settings.resolution == ExportResolution::source &&
         settings.quality == ExportQuality::standard && !settings.clickEffect && IsNeutralVoice(settings) &&
         !settings.music && settings.segments.empty() && (settings.includeAudio || !master.hasAudio) &&
         ScaledOutputSize(ExportResolution::source, master.width, master.height).width == master.width;
}

ExportEstimate EstimateExport(const ExportSettings& settings, const MasterInfo& master, uint64_t takeBytes) {
  ExportEstimate estimate;
  estimate.fps = master.fps;
  estimate.masterDurationSeconds = master.durationSeconds;
  estimate.masterWidth = master.width;
  estimate.masterHeight = master.height;
  for (const KeptRange& range : ClampKeptRanges(settings.segments, master.pictureSeconds)) {
    estimate.durationSeconds += range.end - range.start;
  }
  if (IsPlainCopy(settings, master)) {
    estimate.isCopy = true;
    estimate.width = master.width;
    estimate.height = master.height;
    // A copy keeps the whole file, so the container's duration replaces the sum of ranges counted
    // above.
    estimate.durationSeconds = master.durationSeconds;
    estimate.bytes = static_cast<int64_t>(takeBytes);
    return estimate;
  }
  const VideoSize base = ExportBaseSize(settings, master);
  const VideoSize size = ScaledOutputSize(settings.resolution, base.width, base.height);
  estimate.width = size.width;
  estimate.height = size.height;
  estimate.upscales = ScalesUp(settings.resolution, base.width, base.height);
  estimate.videoBitrate =
      static_cast<int32_t>(VideoBitRate(size.width, size.height, master.fps, static_cast<int>(settings.quality)));
  // Same condition as in OpenWriter, so the estimate counts a sound track when the export would
  // ask for one.
  if (settings.includeAudio && (master.hasAudio || settings.music)) {
    estimate.audioBitrate = AudioBitRate(master.hasAudio ? master.channels : 2);
  }
  // Bit rates times seconds, then divided by 8: 8,128,000 bits per second over 10 seconds give
  // 10,160,000 bytes.
  const double bits = (static_cast<double>(estimate.videoBitrate) + estimate.audioBitrate) * estimate.durationSeconds;
  estimate.bytes = static_cast<int64_t>(static_cast<uint64_t>(bits / 8));
  return estimate;
}

ExportJob::ExportJob(std::string takePath, std::string sidecarPath, ExportSettings settings)
    : takePath_(std::move(takePath)), sidecarPath_(std::move(sidecarPath)), settings_(std::move(settings)) {
  // Reads the path from the member, because the parameter has already been moved from.
  metadata_ = ReadTakeMetadata(sidecarPath_);
  device_.Create();
}

ExportJob::~ExportJob() = default;

// Passes on whole percents and drops repeats: 0.251 and 0.254 both round to 25, so the second is
// not reported. A value that is not finite is ignored, since it has no whole percent to round to.
void ExportJob::ReportProgress(double fraction) {
  if (!std::isfinite(fraction)) return;
  const int percent = static_cast<int>(std::llround(std::clamp(fraction, 0.0, 1.0) * 100));
  if (percent == lastPercent_) return;
  lastPercent_ = percent;
  if (progress_) progress_(percent / 100.0);
}

// Also resets and refills keptSeconds_, which the log lines, the sound plan and the export's
// result read later.
std::vector<KeptRange> ExportJob::KeptRanges(double takeSeconds) {
  std::vector<KeptRange> ranges = ClampKeptRanges(settings_.segments, takeSeconds);
  keptSeconds_ = 0;
  for (const KeptRange& range : ranges) keptSeconds_ += range.end - range.start;
  return ranges;
}

bool ExportJob::ProbeMaster(MasterInfo& master, std::string& message) const {
  const std::unique_ptr<SourceReader> reader = OpenSourceReader(takePath_);
  if (!reader) {
    message = "Ce fichier ne peut pas être lu.";
    return false;
  }
  const int video = reader->FirstStream(AVMEDIA_TYPE_VIDEO);
  if (video < 0) {
    message = "Ce fichier ne contient pas de vidéo.";
    return false;
  }
  const AVStream& stream = reader->Stream(video);
  master = MasterInfo{};
  master.width = stream.codecpar->width;
  master.height = stream.codecpar->height;
  // The nominal rate, which frames a take lost do not lower; the average only when there is none.
  AVRational rate = stream.r_frame_rate;
  // A nominal rate above 120 is not taken as the picture rate; the average is used in its place.
  if (rate.num <= 0 || rate.den <= 0 || av_q2d(rate) > 120) rate = stream.avg_frame_rate;
  if (rate.num > 0 && rate.den > 0) {
    master.fps = static_cast<int>(std::clamp<long>(std::lround(av_q2d(rate)), 1, 120));
    // A take's frame times are whole ticks of a 10 MHz clock, so its rate reads a hair off the whole one.
    const bool whole = std::fabs(av_q2d(rate) - master.fps) < 0.01;
    // 30.0003 counts as whole and gives 1/30. 29.97 does not: fps becomes 30 but the step stays
    // 1001/30000, since steps of 1/30 would run 3.6 seconds off over an hour.
    master.frameSeconds = whole ? 1.0 / master.fps : static_cast<double>(rate.den) / rate.num;
  } else {
    master.frameSeconds = 1.0 / master.fps;
  }
  master.durationSeconds = reader->DurationSeconds();
  // The picture may start later than time 0; the sound pass gets this offset as its time origin.
  if (stream.start_time != AV_NOPTS_VALUE) master.originSeconds = stream.start_time * av_q2d(stream.time_base);
  const double pictures = stream.duration != AV_NOPTS_VALUE ? stream.duration * av_q2d(stream.time_base) : 0;
  // The video stream's own length is preferred, as the container's may include sound that runs on
  // after the last picture. The fallback takes the start offset off and stops at 0.
  master.pictureSeconds = std::isfinite(pictures) && pictures > 0 ? pictures
                                                                  : std::max(0.0, master.durationSeconds - master.originSeconds);
  if (const int audio = reader->FirstStream(AVMEDIA_TYPE_AUDIO); audio >= 0) {
    const AVCodecParameters& sound = *reader->Stream(audio).codecpar;
    master.hasAudio = true;
    master.channels = std::clamp(sound.ch_layout.nb_channels, 1, 2);
    master.sampleRate = sound.sample_rate > 0 ? sound.sample_rate : 48000;
  }
  if (master.width < 2 || master.height < 2) {
    message = "Ce fichier ne contient pas de vidéo lisible.";
    return false;
  }
  return true;
}

// Sets a code for each kind of failure. The text for a missing file comes from the caller, while
// ProbeMaster words the ones for an unreadable file.
bool ExportJob::FindMaster(MasterInfo& master, const char* missing, std::string& code, std::string& message) const {
  if (!FileExists(takePath_)) {
    code = "master_not_found";
    message = missing;
    return false;
  }
  if (!ProbeMaster(master, message)) {
    code = "master_unreadable";
    return false;
  }
  return true;
}

bool ExportJob::Estimate(ExportEstimate& estimate, std::string& code, std::string& message) {
  MasterInfo master;
  if (!FindMaster(master, "La prise d'origine est introuvable.", code, message)) return false;
  // Called for its effect on keptSeconds_; the estimate works out the ranges again for itself.
  KeptRanges(master.pictureSeconds);
  estimate = EstimateExport(settings_, master, FileBytes(takePath_));
  return true;
}

// Common way out of a failed export: the writer goes first, so that it no longer holds the file
// when it is deleted. An empty path means there is no file to remove. It returns false, so callers
// can return its result directly.
bool ExportJob::Fail(const std::string& temporaryPath, const char* code, const std::string& message,
                     std::string& outCode, std::string& outMessage) {
  writer_.reset();
  if (!temporaryPath.empty()) DeleteFile(temporaryPath);
  outCode = code;
  outMessage = message;
  return false;
}

bool ExportJob::CopyTake(const std::string& temporaryPath, const std::string& outputPath, std::string& code,
                         std::string& message) {
  static const std::string kCopyFailed = "Orvane n'a pas pu écrire le fichier exporté.";
  // Packet for packet, so that the copy too is a plain MP4 with its index in front, as every export.
  if (!RemuxTake(takePath_, temporaryPath, [this] { return cancelRequested(); })) {
    if (cancelRequested()) return Fail(temporaryPath, "export_cancelled", "L'export a été annulé.", code, message);
    return Fail(temporaryPath, "export_writer_failed", kCopyFailed, code, message);
  }
  // The data is forced to disk before the rename, so the final name does not come to stand for a
  // file whose content could still be lost. The rename replaces an existing output in one step.
  UniqueFd written(::open(temporaryPath.c_str(), O_RDONLY | O_CLOEXEC));
  if (!written || ::fsync(written.get()) != 0 || !written.Close() ||
      ::rename(temporaryPath.c_str(), outputPath.c_str()) != 0) {
    return Fail(temporaryPath, "export_writer_failed", kCopyFailed, code, message);
  }
  return true;
}

// The order is fixed: open the file, add the streams, then begin. Each failure before or at the
// start goes through Fail, which drops the writer and the temporary file.
bool ExportJob::OpenWriter(const MasterInfo& master, VideoSize size, const std::string& temporaryPath,
                           int64_t& bitRate, std::string& code, std::string& message) {
  writer_ = std::make_unique<ExportSinkWriter>();
  if (!writer_->Allocate(temporaryPath)) {
    return Fail(temporaryPath, "export_writer_failed", "Le système multimédia n'a pas démarré.", code, message);
  }
  if (const int result = writer_->Open(); result < 0) {
    AppendHresult("export: create writer failed", result);
    return Fail(temporaryPath, "export_writer_failed", "Orvane n'a pas pu créer le fichier exporté.", code, message);
  }
  const int quality = static_cast<int>(settings_.quality);
  bitRate = VideoBitRate(size.width, size.height, master.fps, quality);
  if (!writer_->AddVideoStream(size.width, size.height, master.fps, bitRate, quality)) {
    return Fail(temporaryPath, "export_writer_failed", "Cet ordinateur ne peut pas encoder en H.264.", code, message);
  }
  if (settings_.includeAudio && (master.hasAudio || settings_.music)) {
    const int channels = master.hasAudio ? master.channels : 2;
    const int sampleRate = master.hasAudio ? master.sampleRate : 48000;
    // A refused audio stream does not end the export: RunPasses asks the writer whether it has
    // audio and skips the sound when it has not.
    if (!writer_->AddAudioStream(channels, sampleRate)) {
      DiagnosticsLog("export: audio stream refused, exporting silently");
    }
  }
  if (writer_->Begin() < 0) {
    return Fail(temporaryPath, "export_writer_failed", "L'encodeur n'a pas démarré.", code, message);
  }
  return true;
}

// Runs picture and sound side by side, then keeps the sound if the picture came out as long as
// planned, or makes it again if not. On a cancel it can return false with an empty message, which
// Run settles by asking for the cancel itself.
bool ExportJob::RunPasses(const MasterInfo& master, VideoSize size, std::string& message) {
  const bool withSound = writer_->hasAudio();
  const std::vector<double> planned = PlannedPictureSeconds(keptRanges_, FrameStep(master));
  bool soundDone = false;
  std::string soundMessage;
  // Declared after the values its thread writes, so that it is destroyed, and thereby joined,
  // before they are.
  std::jthread sound;
  if (withSound) {
    // Sound made beside the video pass is held by the writer until the picture lengths are known
    // to match.
    writer_->HoldAudio();
    sound = std::jthread([&](const std::stop_token& stop) {
      pthread_setname_np(pthread_self(), "export-sound");
      const auto cancelled = [&] { return stop.stop_requested() || cancelRequested(); };
      // The thread reports no progress, which is left to the job's own thread. Its results are
      // read after the join below.
      soundDone = RunAudioPass(*this, master, planned, cancelled, false, soundMessage) && writer_->FinishAudio();
    });
  }
  const bool pictured = RunVideoPass(master, size.width, size.height, message);
  // Without a picture the sound is useless, so it is told to stop and the join does not wait for
  // the full pass.
  if (!pictured) sound.request_stop();
  if (sound.joinable()) sound.join();
  if (!pictured) {
    if (message.empty() && !cancelRequested()) message = "L'encodeur s'est arrêté pendant l'export.";
    return false;
  }
  if (!withSound) return true;
  if (cancelRequested()) return false;
  // An exact comparison: a range that differs by a single frame, or a missing range, has the sound
  // made again.
  const bool asPlanned = planned == rangePictureSeconds_;
  if (soundDone && asPlanned) {
    if (writer_->WriteHeldAudio()) return true;
    message = "Le son de l'export n'a pas pu être écrit.";
    return false;
  }
  // Sound that failed at the right lengths is not tried again, as a second run would get the same
  // plan. At other lengths the first attempt does not matter, whether it succeeded or not, and the
  // writer's audio is restarted.
  if (asPlanned || !writer_->RestartAudio()) {
    message = soundMessage.empty() ? "Le son de l'export n'a pas pu être écrit." : soundMessage;
    DiagnosticsLog("export: audio pass failed — " + message);
    return false;
  }
  // The take ran out of pictures: the sound is cut again to the picture actually written.
  const auto cancelled = [this] { return cancelRequested(); };
  if (RunAudioPass(*this, master, rangePictureSeconds_, cancelled, true, message)) return true;
  if (cancelRequested()) return false;
  if (message.empty()) message = "Le son de l'export n'a pas pu être écrit.";
  DiagnosticsLog("export: audio pass failed — " + message);
  return false;
}

// Fills the result on success, and the code and message on failure. The steps before the temporary
// file is deleted change nothing on disk, so a take that is missing or unreadable, or has nothing
// kept, leaves older files alone.
bool ExportJob::Run(ExportedFile& result, std::string& code, std::string& message) {
  MasterInfo master;
  if (!FindMaster(master, "La prise d'origine est introuvable. Elle a peut-être été déplacée ou supprimée.", code,
                  message)) {
    return false;
  }
  keptRanges_ = KeptRanges(master.pictureSeconds);
  if (keptRanges_.empty()) {
    code = "nothing_kept";
    message = "Tous les passages ont été retirés : il ne reste rien à exporter.";
    return false;
  }

  const std::string outputPath =
      settings_.outputPath.empty() ? MakeExportFileName(takePath_, settings_.format) : settings_.outputPath;
  if (outputPath.empty()) {
    return Fail({}, "export_writer_failed", "Orvane n'a pas pu créer le fichier exporté.", code, message);
  }
  // Sits beside the output, so the final rename stays within one folder.
  const std::string temporaryPath = outputPath + ".partiel.mp4";
  // Both names matter: the temporary one is deleted just below and the output is replaced by the
  // rename, so neither may be the take or its sidecar.
  for (const std::string* path : {&outputPath, &temporaryPath}) {
    if (SameFile(*path, takePath_) || SameFile(*path, sidecarPath_)) {
      return Fail({}, "export_writer_failed", "L'export ne peut pas remplacer la prise d'origine.", code, message);
    }
  }
  DeleteFile(temporaryPath);

  const bool vertical = settings_.format == ExportFormat::vertical;
  DiagnosticsLog("export démarré: " + std::string(vertical ? "9:16" : "paysage") + ", " +
                 std::to_string(WholeMilliseconds(keptSeconds_)) + " ms à garder sur " +
                 std::to_string(WholeMilliseconds(master.durationSeconds)) + " ms, anneaux=" +
                 (settings_.clickEffect ? "oui" : "non") + ", musique=" + (settings_.music ? "oui" : "non"));

  if (IsPlainCopy(settings_, master)) {
    // The copy hands the take on as it is: only a take whose every picture decodes is copied.
    std::string damage;
    if (!CheckPictures(master, damage)) {
      if (cancelRequested()) return Fail({}, "export_cancelled", "L'export a été annulé.", code, message);
      return Fail({}, "master_unreadable", damage, code, message);
    }
    if (!CopyTake(temporaryPath, outputPath, code, message)) return false;
    DiagnosticsLog("export: rien à rendre, le master est copié tel quel → " + outputPath);
    ReportProgress(1);
    // The copy's own length, which its index now tells.
    const std::unique_ptr<SourceReader> copied = OpenSourceReader(outputPath);
    // Falls back to the probed duration when the copy cannot be opened or tells no length.
    const double seconds = copied && copied->DurationSeconds() > 0 ? copied->DurationSeconds() : master.durationSeconds;
    result = ExportedFile{outputPath, seconds, master.width, master.height};
    return true;
  }

  const VideoSize base = ExportBaseSize(settings_, master);
  const VideoSize size = ScaledOutputSize(settings_.resolution, base.width, base.height);
  int64_t bitRate = 0;
  if (!OpenWriter(master, size, temporaryPath, bitRate, code, message)) return false;
  DiagnosticsLog("export: " + std::to_string(size.width) + "x" + std::to_string(size.height) + " @" +
                 std::to_string(master.fps) + " fps, " + std::to_string(bitRate / 1000) + " kbit/s vidéo" +
                 (writer_->hasAudio() ? " + audio" : ""));

  // The video pass's decoder judges every kept picture as a plain copy's check does. With the
  // take's checksums, its packets are checked beside the passes too: data that are not those
  // recorded are damage even where the decoder sees nothing wrong.
  const bool checksummed = metadata_ && !metadata_->videoChecksums.empty();
  TakeDamageScan scan;
  // Stands for a good result when no checksums exist and the scan does not run; otherwise the test
  // after the passes would refuse the export.
  scan.opened = true;
  std::jthread judge;
  if (checksummed) {
    judge = std::jthread([&](const std::stop_token& stop) {
      pthread_setname_np(pthread_self(), "export-judge");
      scan = ScanPictures(master, keptRanges_, [&] { return stop.stop_requested() || cancelRequested(); }, false);
    });
  }
  std::string passMessage;
  bool passed = RunPasses(master, size, passMessage);
  // After a failed pass the scan's verdict is not needed, so it is cut short. The join comes
  // before scan is read, because the thread assigns it.
  if (!passed) judge.request_stop();
  if (judge.joinable()) judge.join();
  if (passed && !cancelRequested()) {
    if (!scan.opened) {
      passMessage = "La prise d'origine ne peut plus être lue.";
    } else {
      passMessage = DamageRefusal(scan.damage, master);
    }
    // An empty text means the scan raised no objection. Otherwise the finished passes are thrown
    // away and the text becomes the failure message.
    passed = passMessage.empty();
  }
  if (!passed) {
    // A pass that fails leaves an unfinished file: it is closed, its result ignored, and deleted.
    writer_->Finalize();
    // Cancelling comes first, since it also makes the passes fail and would else be reported as a
    // writer error.
    if (cancelRequested()) return Fail(temporaryPath, "export_cancelled", "L'export a été annulé.", code, message);
    return Fail(temporaryPath, sourceDamaged_ ? "master_unreadable" : "export_writer_failed", passMessage, code,
                message);
  }

  if (const int finalized = writer_->Finalize(); finalized < 0) {
    AppendHresult("export: finalize failed", finalized);
    return Fail(temporaryPath, "export_writer_failed", "Orvane n'a pas pu terminer le fichier exporté.", code,
                message);
  }
  // The writer is released before the rename, so the file is closed when it takes its final name.
  writer_.reset();
  if (cancelRequested()) return Fail(temporaryPath, "export_cancelled", "L'export a été annulé.", code, message);
  if (::rename(temporaryPath.c_str(), outputPath.c_str()) != 0) {
    DiagnosticsLog("export: le fichier fini n'a pas pu prendre son nom");
    return Fail(temporaryPath, "export_writer_failed",
                "Le fichier exporté n'a pas pu être enregistré à son emplacement (fichier ouvert dans un lecteur ?).",
                code, message);
  }
  ReportProgress(1);
  DiagnosticsLog("export terminé: " + std::to_string(size.width) + "x" + std::to_string(size.height) + ", " +
                 std::to_string(WholeMilliseconds(keptSeconds_)) + " ms → " + outputPath);
  // The length given is the sum of the kept ranges, before rounding to whole frames, so it can
  // differ slightly from the picture written.
  result = ExportedFile{outputPath, keptSeconds_, size.width, size.height};
  return true;
}

}  // namespace orvane
