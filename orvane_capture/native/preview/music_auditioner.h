#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace orvane {

class MediaDecoder;
class PulsePlayback;

// Lets the music screen listen to a music file before choosing it: the file's sound loops on the
// sound server at a volume. One per plugin; used from the platform thread only.
class MusicAuditioner {
 public:
  MusicAuditioner();
  ~MusicAuditioner();
  MusicAuditioner(const MusicAuditioner&) = delete;
  MusicAuditioner& operator=(const MusicAuditioner&) = delete;

  // Plays the file from its start, looping, at `volume` clamped to [0, 1]; false (logged) when
  // there is no sound output or the file has no sound that can be decoded.
  bool Play(const std::string& path, double volume);
  // Takes effect at once; without a sound output, nothing (the next Play sets its own volume).
  void SetVolume(double volume);
  // Stops the music; the sound output stays for the next Play.
  void Stop();

 private:
  bool EnsureEngine();
  void StopFeeding();
  void FeedLoop(MediaDecoder& decoder);

  std::unique_ptr<PulsePlayback> sound_;
  std::unique_ptr<MediaDecoder> decoder_;  // the feeder's while it runs
  std::thread feeder_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool feeding_ = false;  // under mutex_
};

}  // namespace orvane
