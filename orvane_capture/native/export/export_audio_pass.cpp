#include "export_audio_pass.h"

#include "export_job.h"
#include "export_sound_pass.h"

namespace orvane {

bool RunAudioPass(ExportJob& job, const MasterInfo& master, std::string& message) {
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
  const std::vector<double>& pictures = job.rangePictureSeconds();
  for (size_t index = 0; index < ranges.size(); ++index) {
    const double picture = index < pictures.size() ? pictures[index] : ranges[index].end - ranges[index].start;
    plan.passages.push_back({ranges[index].start, picture});
  }
  plan.keptSeconds = job.keptSeconds();
  plan.timeOrigin = master.originSeconds;

  const ExportSoundPass pass(job.settings(), std::move(plan), [&job] { return job.cancelRequested(); });
  // A failed or cancelled measurement leaves the default levels.
  VoiceLevels levels;
  if (master.hasAudio && !IsNeutralVoice(job.settings())) pass.MeasureVoice(levels);
  const auto write = [writer](const int16_t* samples, int frames, int64_t time) {
    return writer->WriteAudioSample(samples, frames, time);
  };
  return pass.Run(
      levels, write, [&job](double fraction) { job.ReportProgress(fraction); }, message);
}

}  // namespace orvane
