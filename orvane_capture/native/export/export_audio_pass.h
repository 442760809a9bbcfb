#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orvane {

class ExportJob;
struct MasterInfo;

// The sound track of a re-encoded export, written on job.writer() beside or after the video pass.
// ExportJob::Run calls it only when the writer has an audio stream: interleaved 16-bit PCM of
// writer()->audioChannels() at writer()->audioSampleRate() (the take's, else 2 and 48,000) goes to
// writer()->WriteAudioSample. It measures the voice first when master.hasAudio and the voice
// settings are not neutral (IsNeutralVoice). So that cuts never drift, the sound of kept range i of
// job.keptRanges() lasts exactly pictureSeconds[i], the length of that range's picture (cut, or
// padded with silence); the track lasts as long as the picture in all, music bed alone included. It
// reads `cancelled` before each range and each read, and calls job.ReportProgress when
// `reportProgress` (only the thread running the job may). False on failure with a French message (the
// run then fails the export); on cancel, false with the message left empty.
bool RunAudioPass(ExportJob& job, const MasterInfo& master, const std::vector<double>& pictureSeconds,
                  const std::function<bool()>& cancelled, bool reportProgress, std::string& message);

}  // namespace orvane
