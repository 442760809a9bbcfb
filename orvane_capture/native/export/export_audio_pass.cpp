/*
 * Turns an export job's kept ranges and picture lengths into a plan for the sound pass, then runs
 * that pass into the job's writer. The voice is measured before the run, because its levels are an
 * input to it. Without a writer that has an audio stream it stops at once with a message.
 */
#include "export_audio_pass.h"

#include "export_job.h"
#include "export_sound_pass.h"

namespace orvane {

bool RunAudioPass(ExportJob& job, const MasterInfo& master, const std::vector<double>& pictureSeconds,
                  const std::function<bool()>& cancelled, bool reportProgress, std::string& message) {
  ExportSinkWriter* writer = job.writer();
  if (writer == nullptr || !writer->hasAudio()) {
    message = "Le son de l'export n'a pas pu être écrit.";
    return false;
  }
  SoundPassPlan plan;
  plan.takePath = job.takePath();
  plan.takeHasSound = master.hasAudio;
  plan.channels = writer->audioChannels();
  plan.sampleRate = writer->audioSampleRate();
  const std::vector<KeptRange>& ranges = job.keptRanges();
  for (size_t index = 0; index < ranges.size(); ++index) {
    // A range without a picture length falls back to its own: 2.0 to 3.5 gives 1.5 seconds.
    const double picture =
        index < pictureSeconds.size() ? pictureSeconds[index] : ranges[index].end - ranges[index].start;
    plan.passages.push_back({ranges[index].start, picture});
  }
  plan.keptSeconds = job.keptSeconds();
  plan.timeOrigin = master.originSeconds;

  const ExportSoundPass pass(job.settings(), std::move(plan), cancelled);
  // A failed or cancelled measurement leaves the default levels.
  VoiceLevels levels;
  if (master.hasAudio && !IsNeutralVoice(job.settings())) pass.MeasureVoice(levels);
  const auto write = [writer](const int16_t* samples, int frames, int64_t time) {
    return writer->WriteAudioSample(samples, frames, time);
  };
  std::function<void(double)> progress;
  // Left empty otherwise, so that a pass on another thread does not touch the job's progress.
  if (reportProgress) progress = [&job](double fraction) { job.ReportProgress(fraction); };
  return pass.Run(levels, write, progress, message);
}

}  // namespace orvane
