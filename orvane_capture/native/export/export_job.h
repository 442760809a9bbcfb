#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export_settings.h"
#include "export_sink_writer.h"
#include <orvane_capture/native/capture/gpu_device.h>
#include "take_damage.h"
#include "take_damage_scan.h"
#include <orvane_capture/native/foundation/take_metadata.h>

namespace orvane {

// What an export reads from the recorded take.
struct MasterInfo {
  int width = 0;
  int height = 0;
  double durationSeconds = 0;
  int fps = 60;  // whole frames per second, 1..120
  // The video's own frame step in seconds (1001/30000 at 29.97 fps): the output timeline advances
  // by it, so an opened video keeps its real length. 1 / fps when the file does not say.
  double frameSeconds = 1.0 / 60;
  // Where the file places the take's first picture (the encoder's reordering delay): time 0 of the
  // take, for the picture and the sound alike.
  double originSeconds = 0;
  // How long the pictures last from there: the take's time axis, on which kept passages lie (the
  // take's preview counts the same way). The file's length less the origin when the file does not
  // tell.
  double pictureSeconds = 0;
  bool hasAudio = false;
  int channels = 2;  // 1 or 2
  int sampleRate = 48000;
};

// A passage of the take's timeline, in seconds.
struct KeptRange {
  double start = 0;
  double end = 0;
  bool operator==(const KeptRange&) const = default;
};

struct VideoSize {
  int width = 0;
  int height = 0;
  bool operator==(const VideoSize&) const = default;
};

// The output size for a resolution choice: the long side (or two thirds of it) is set, both sides
// even and at least 2. ScalesUp: the width grows.
VideoSize ScaledOutputSize(ExportResolution resolution, int baseWidth, int baseHeight);
bool ScalesUp(ExportResolution resolution, int baseWidth, int baseHeight);

// The take's size for native exports, 1080 x 1920 for vertical ones.
VideoSize ExportBaseSize(const ExportSettings& settings, const MasterInfo& master);

// The segments clamped to 0..takeSeconds, in the order given; those that keep 0.001 s or less
// are dropped. No segment keeps the whole take.
std::vector<KeptRange> ClampKeptRanges(const std::vector<ExportSegment>& segments, double takeSeconds);

// The output's frame step: the take's own, else 1 / fps.
double FrameStep(const MasterInfo& master);
// The output frame on which a kept range's picture ends: the one where the kept length so far does,
// never before the range's first frame.
int64_t RangeEndFrame(int64_t firstFrame, double keptThroughSeconds, double frameStep);
// The picture length of each kept range when the video pass writes every range whole, as it does
// unless the take runs out of pictures: what the sound is cut to while the picture is being made.
std::vector<double> PlannedPictureSeconds(const std::vector<KeptRange>& ranges, double frameStep);

// Gain 0 dB, no denoise, no style: the voice chain leaves the sound as it is.
bool IsNeutralVoice(const ExportSettings& settings);

// Nothing would change: the take is copied instead of re-encoded.
bool IsPlainCopy(const ExportSettings& settings, const MasterInfo& master);

// What an export with these settings would give, from the probed take and its file size.
ExportEstimate EstimateExport(const ExportSettings& settings, const MasterInfo& master, uint64_t takeBytes);

// One export, or one estimate, of one take. Run runs on the plugin's export worker; Estimate on the
// platform thread; RequestCancel may come from any thread while Run is under way.
class ExportJob {
 public:
  // Reads the sidecar (absent when it cannot be read) and creates the job's own device; never fails.
  ExportJob(std::string takePath, std::string sidecarPath, ExportSettings settings);
  ~ExportJob();
  ExportJob(const ExportJob&) = delete;
  ExportJob& operator=(const ExportJob&) = delete;

  // Called on the export worker with a fraction 0..1, once per whole percent. Set before Run.
  void SetProgress(std::function<void(double)> progress) { progress_ = std::move(progress); }

  // Writes nothing. False with a snake-case code and a French message.
  bool Estimate(ExportEstimate& estimate, std::string& code, std::string& message);
  // Writes the export through "<output>.partiel.mp4". False with a snake-case code and a French
  // message; the take and its sidecar are never changed.
  bool Run(ExportedFile& result, std::string& code, std::string& message);
  void RequestCancel() { cancelRequested_ = true; }

  // Hands fraction x to the progress callback when its whole percent differs from the last one.
  void ReportProgress(double fraction);

  bool ProbeMaster(MasterInfo& master, std::string& message) const;
  // ClampKeptRanges of the settings' segments; sets keptSeconds().
  std::vector<KeptRange> KeptRanges(double takeSeconds);
  // The picture of the kept ranges into the writer's video stream; false with a French message, or
  // with none when cancelled.
  bool RunVideoPass(const MasterInfo& master, int width, int height, std::string& message);

  const std::string& takePath() const { return takePath_; }
  const std::string& sidecarPath() const { return sidecarPath_; }
  const ExportSettings& settings() const { return settings_; }
  const std::optional<TakeMetadata>& metadata() const { return metadata_; }
  GpuDevice& device() { return device_; }
  bool cancelRequested() const { return cancelRequested_.load(); }

  // Of the running export: its writer (null outside the writing steps of Run), its kept ranges,
  // their total length, and the output time the video pass reached.
  ExportSinkWriter* writer() { return writer_.get(); }
  const std::vector<KeptRange>& keptRanges() const { return keptRanges_; }
  double keptSeconds() const { return keptSeconds_; }
  double videoSecondsWritten() const { return videoSecondsWritten_; }
  // The picture length the video pass wrote for each kept range (frames written x frame step), in
  // the order of keptRanges(): the sound of range i must last exactly that long.
  const std::vector<double>& rangePictureSeconds() const { return rangePictureSeconds_; }

 private:
  // The take exists and can be probed; else false with "master_not_found" and `missing`, or
  // "master_unreadable" and the probe's message.
  bool FindMaster(MasterInfo& master, const char* missing, std::string& code, std::string& message) const;
  bool CopyTake(const std::string& temporaryPath, const std::string& outputPath, std::string& code,
                std::string& message);
  bool OpenWriter(const MasterInfo& master, VideoSize size, const std::string& temporaryPath, int64_t& bitRate,
                  std::string& code, std::string& message);
  bool Fail(const std::string& temporaryPath, const char* code, const std::string& message, std::string& outCode,
            std::string& outMessage);
  // The picture, with the sound encoded beside it on a thread of its own; the sound is made again
  // after the picture when the picture came out shorter than planned. False with a French message,
  // or with none when cancelled.
  bool RunPasses(const MasterInfo& master, VideoSize size, std::string& message);
  // Checks the whole picture of the take, which a plain copy hands on as it is: false with the
  // French message when it holds damage or cannot be read, with none when cancelled.
  bool CheckPictures(const MasterInfo& master, std::string& message);
  // The check of the take's pictures shown within `spans` (the take's timeline; none: all), with
  // the checksums of its sidecar when it has them.
  TakeDamageScan ScanPictures(const MasterInfo& master, const std::vector<KeptRange>& spans,
                              const std::function<bool()>& cancelled, bool reportProgress);
  // The French refusal for the damage (on the file's timeline) inside the kept passages, empty
  // when there is none there; marks the source as damaged.
  std::string DamageRefusal(const std::vector<DamagedPassage>& damage, const MasterInfo& master);

  std::function<void(double)> progress_;
  std::string takePath_;
  std::string sidecarPath_;
  ExportSettings settings_;
  std::optional<TakeMetadata> metadata_;
  GpuDevice device_;
  std::unique_ptr<ExportSinkWriter> writer_;
  std::atomic<bool> cancelRequested_{false};
  std::vector<KeptRange> keptRanges_;
  double keptSeconds_ = 0;
  double videoSecondsWritten_ = 0;
  std::vector<double> rangePictureSeconds_;
  int lastPercent_ = -1;
  bool sourceDamaged_ = false;  // the run failed on damage in the take
};

}  // namespace orvane
