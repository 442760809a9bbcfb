#pragma once

#include <string>

namespace orvane {

class ExportJob;
struct MasterInfo;

// The sound track of a re-encoded export, written on job.writer() after the video pass.
// ExportJob::Run calls it only when the writer has an audio stream: interleaved 16-bit PCM of
// writer()->audioChannels() at writer()->audioSampleRate() (the take's, else 2 and 48,000) goes to
// writer()->WriteAudioSample. It measures the voice first when master.hasAudio and the voice
// settings are not neutral (IsNeutralVoice). So that cuts never drift, the sound of kept range i of
// job.keptRanges() lasts exactly job.rangePictureSeconds()[i] (cut, or padded with silence); the
// track lasts job.videoSecondsWritten() in all, music bed alone included. It reads
// job.cancelRequested() before each range and each read, and calls job.ReportProgress.
// False on failure with a French message (the run then fails the export); on cancel, false with the
// message left empty.
bool RunAudioPass(ExportJob& job, const MasterInfo& master, std::string& message);

}  // namespace orvane
