/*
 * Plays a music file in a loop through a PulseAudio output. Play prepares the output, opens a
 * decoder and starts a thread that moves samples from one to the other until it is stopped or
 * fails. That thread uses the output and the decoder without a lock, so StopFeeding must join it
 * before either is flushed, replaced or destroyed. The mutex guards the feeding flag, which the
 * condition variable signals.
 */
#include "music_auditioner.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <vector>

#include <orvane_capture/native/foundation/diagnostics_log.h>
#include <media/media_decoder.h>
#include <media/pulse_playback.h>
#include <orvane_capture/native/foundation/paths.h>

extern "C" {
#include <libavutil/error.h>
}

namespace orvane {

MusicAuditioner::MusicAuditioner() = default;

MusicAuditioner::~MusicAuditioner() {
  StopFeeding();
  sound_.reset();
}

bool MusicAuditioner::EnsureEngine() {
  if (sound_ && sound_->good()) return true;
  // A sound output whose server went away is made anew.
  StopFeeding();
  sound_.reset();
  auto sound = std::make_unique<PulsePlayback>();
  int error = 0;
  if (!sound->Connect(&error)) {
    AppendHresult("musique : pas de fabrique Media Engine", error);
    return false;
  }
  if (!sound->OpenStream("Orvane music", &error)) {
    AppendHresult("musique : Media Engine indisponible", error);
    return false;
  }
  sound_ = std::move(sound);
  return true;
}

bool MusicAuditioner::Play(const std::string& path, double volume) {
  // Checked before the old feeder is stopped: with a working output, a missing file leaves the
  // current music playing.
  if (!EnsureEngine() || !FileExists(path)) return false;
  StopFeeding();
  sound_->SetCorked(true);
  sound_->Flush();
  sound_->SetVolume(volume);
  int error = 0;
  decoder_ = MediaDecoder::Open(path, false, nullptr, &error);
  if (!decoder_) {
    AppendHresult("musique : SetSource a échoué", error);
    return false;
  }
  // Set before the thread starts, or its loop could find the flag false and end at once. No feeder
  // is running here, so the lock is not needed.
  feeding_ = true;
  try {
    feeder_ = std::thread([this, &decoder = *decoder_] { FeedLoop(decoder); });
  } catch (const std::system_error& failure) {
    feeding_ = false;
    decoder_.reset();
    AppendHresult("musique : SetSource a échoué", AVERROR(failure.code().value()));
    return false;
  }
  sound_->SetCorked(false);
  return true;
}

void MusicAuditioner::SetVolume(double volume) {
  if (sound_) sound_->SetVolume(volume);
}

void MusicAuditioner::Stop() {
  StopFeeding();
  if (!sound_) return;
  sound_->SetCorked(true);
  sound_->Flush();
}

void MusicAuditioner::StopFeeding() {
  {
    // Changed under the lock so that the feeder cannot miss the wake-up between testing the flag
    // and going to sleep.
    std::lock_guard lock(mutex_);
    feeding_ = false;
  }
  wake_.notify_all();
  // The feeder holds a reference to the decoder, so it must have ended before the decoder goes.
  // Joining also means this must not be called from the feeder itself.
  if (feeder_.joinable()) feeder_.join();
  decoder_.reset();
}

void MusicAuditioner::FeedLoop(MediaDecoder& decoder) {
  std::vector<int16_t> samples;
  size_t read = 0;         // samples of `samples` already written
  bool heardAny = false;   // since the last start from the beginning
  std::unique_lock lock(mutex_);
  while (feeding_) {
    // Writing and decoding run unlocked, so StopFeeding can clear the flag meanwhile.
    lock.unlock();
    bool worked = false;
    bool failed = !sound_->good();
    // Counted in frames, one sample per channel: with 2 channels, 960 samples and 480 already
    // written leave 240 frames.
    const size_t pending = (samples.size() - read) / PulsePlayback::kChannels;
    if (!failed && pending > 0) {
      const size_t frames = std::min(pending, sound_->WritableFrames());
      if (frames > 0 && sound_->Write(samples.data() + read, frames)) {
        read += frames * PulsePlayback::kChannels;
        worked = true;
      }
    } else if (!failed) {
      // Reached once everything decoded has been written, so the buffer can be emptied.
      samples.clear();
      read = 0;
      double seconds = 0;
      switch (decoder.NextAudio(samples, seconds)) {
        case MediaDecoder::Step::ok:
          heardAny = true;
          break;
        case MediaDecoder::Step::again:
          break;
        case MediaDecoder::Step::end:
          // The music loops; a file that ends without sound, or breaks, cannot be played.
          failed = decoder.readError() != 0 || !heardAny || !decoder.Seek(0);
          // Each pass must bring sound of its own; otherwise a silent end would be sought back to
          // the start forever.
          heardAny = false;
          break;
      }
      worked = true;
    }
    lock.lock();
    if (failed) {
      DiagnosticsLog("musique : lecture impossible");
      return;
    }
    // Waits only when the output took nothing, for at most 10 ms, and wakes early on a stop.
    if (!worked) wake_.wait_for(lock, std::chrono::milliseconds(10), [this] { return !feeding_; });
  }
}

}  // namespace orvane
