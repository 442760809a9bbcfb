#include "preview_playback.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>

#include <orvane_capture/native/foundation/clock.h>
#include <orvane_capture/native/foundation/diagnostics_log.h>

namespace orvane {
namespace {

constexpr size_t kQueuedFrames = 4;
constexpr int kRate = PulsePlayback::kSampleRate;
constexpr int kChannels = PulsePlayback::kChannels;
// Decoded sound kept ready beyond what the sound output holds.
constexpr size_t kSoundAheadFrames = kRate / 10;
// Sound written before a seek's playback starts, so that it does not start with a gap.
constexpr uint64_t kPrimedFrames = kRate / 25;
// How long the playhead waits for a sound output that does not tell where its sound stands.
constexpr double kSoundWait = 1.0;
// A picture stamped this little after the playhead is shown with it.
constexpr double kFrameSlack = 0.002;

}  // namespace

std::unique_ptr<PreviewPlayback> PreviewPlayback::Open(const std::string& path,
                                                       std::shared_ptr<const std::atomic<bool>> cancel, int* error) {
  std::unique_ptr<PreviewPlayback> playback(new PreviewPlayback());
  playback->decoder_ = MediaDecoder::Open(path, true, std::move(cancel), error);
  if (!playback->decoder_) return nullptr;
  playback->has_video_ = playback->decoder_->hasVideo();
  // Time 0 is the first picture and the take lasts as long as its pictures: the sound before them
  // is not played, as the export leaves it out, and trims and cuts land where the export puts them.
  playback->origin_ = playback->decoder_->videoStartSeconds();
  // Without the pictures' own length, they last up to the end of the file.
  const double length = playback->decoder_->videoLengthSeconds();
  playback->duration_ = length > 0 ? length : playback->decoder_->durationSeconds() - playback->origin_;
  if (!(playback->duration_ > 0)) {
    if (error) *error = AVERROR_INVALIDDATA;
    return nullptr;
  }
  if (playback->decoder_->hasAudio()) {
    auto sound = std::make_unique<PulsePlayback>();
    int code = 0;
    if (sound->Connect(&code) && sound->OpenStream("Orvane preview", &code)) {
      playback->sound_ = std::move(sound);
      playback->has_audio_ = true;
    } else {
      LogHresultOnce("preview: no sound output, the preview plays silent", code);
      playback->decoder_->CloseAudio();
    }
  }
  return playback;
}

PreviewPlayback::~PreviewPlayback() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  frames_.clear();
  sound_.reset();
  decoder_.reset();
}

bool PreviewPlayback::Start() {
  if (thread_.joinable()) return true;
  try {
    thread_ = std::thread([this] { DecodeLoop(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

bool PreviewPlayback::playing() const {
  std::lock_guard lock(mutex_);
  return playing_;
}

void PreviewPlayback::Play() {
  std::lock_guard lock(mutex_);
  if (playing_) return;
  playing_ = true;
  last_ = base_ = paused_at_;
  base_time_ = NowSeconds();
  if (primed_ && sound_) sound_->SetCorked(false);
  wake_.notify_all();
}

void PreviewPlayback::Pause() {
  std::lock_guard lock(mutex_);
  if (!playing_) return;
  paused_at_ = PositionLocked();
  playing_ = false;
  if (sound_) sound_->SetCorked(true);
}

void PreviewPlayback::Seek(double seconds) {
  std::lock_guard lock(mutex_);
  SeekLocked(seconds);
}

void PreviewPlayback::PauseAt(double seconds) {
  std::lock_guard lock(mutex_);
  playing_ = false;
  SeekLocked(seconds);
}

void PreviewPlayback::SeekLocked(double seconds) {
  ++generation_;
  target_ = anchor_ = paused_at_ = last_ = base_ = std::clamp(seconds, 0.0, duration_);
  base_time_ = NowSeconds();
  primed_ = false;
  frames_.clear();
  // The sound of the old place stops now; the decode thread flushes it.
  if (sound_) sound_->SetCorked(true);
  wake_.notify_all();
}

double PreviewPlayback::Position() {
  std::lock_guard lock(mutex_);
  return PositionLocked();
}

PreviewPlayback::Playhead PreviewPlayback::ReadPlayhead() {
  std::lock_guard lock(mutex_);
  return {PositionLocked(), playing_};
}

double PreviewPlayback::PositionLocked() {
  if (!playing_) return paused_at_;
  const double now = NowSeconds();
  double position = anchor_;
  if (primed_) {
    const auto played = sound_ && sound_->good() ? sound_->PlayedSeconds() : std::nullopt;
    if (played) {
      position = anchor_ + *played;
      base_ = position;
      base_time_ = now;
      sound_heard_ = true;
    } else if (!sound_ || !sound_->good() || sound_heard_ || now - base_time_ > kSoundWait) {
      // No sound output, or a moment when the server has not said where the sound stands.
      position = base_ + (now - base_time_);
    }
    // Else the sound has not been heard yet since the seek: the playhead waits for it.
  }
  position = std::clamp(std::max(position, last_), 0.0, duration_);
  last_ = position;
  return position;
}

FramePtr PreviewPlayback::TakeDueFrame(double position) {
  std::lock_guard lock(mutex_);
  FramePtr due;
  while (!frames_.empty() && (frames_.front().first || frames_.front().seconds <= position + kFrameSlack)) {
    due = std::move(frames_.front().frame);
    frames_.pop_front();
  }
  if (due) wake_.notify_all();
  return due;
}

void PreviewPlayback::DecodeLoop() {
  Decoding state;
  std::unique_lock lock(mutex_);
  while (!stop_) {
    if (state.generation != generation_) {
      state = Decoding{};
      state.generation = generation_;
      state.target = target_;
      lock.unlock();
      decoder_->Seek(origin_ + state.target);
      if (sound_) sound_->Flush();
      lock.lock();
      continue;
    }
    const bool room = frames_.size() < kQueuedFrames;
    lock.unlock();
    bool worked = false;
    if (has_audio_) worked |= DecodeSound(state);
    if (has_video_ && room && !state.videoDone) worked |= DecodeVideo(state);
    lock.lock();
    if (!primed_ && state.generation == generation_ && Primed(state)) {
      primed_ = true;
      sound_heard_ = false;
      base_ = anchor_;
      base_time_ = NowSeconds();
      if (playing_ && sound_) sound_->SetCorked(false);
    }
    if (!worked) wake_.wait_for(lock, std::chrono::milliseconds(10));
  }
}

bool PreviewPlayback::Primed(const Decoding& state) const {
  const bool sound = !has_audio_ || state.audioDone || state.audioStalled || state.framesWritten >= kPrimedFrames;
  const bool picture = !has_video_ || state.videoStarted || state.videoDone;
  return sound && picture;
}

bool PreviewPlayback::DecodeSound(Decoding& state) {
  if (!sound_->good()) {
    // The sound server went away: the playhead goes on by the monotonic clock.
    if (!error_logged_) DiagnosticsLog("preview: media engine reported an error");
    error_logged_ = true;
    has_audio_ = false;
    decoder_->CloseAudio();
    return true;
  }
  bool worked = false;
  size_t pending = (state.fifo.size() - state.fifoRead) / kChannels;
  if (pending > 0) {
    const size_t frames = std::min(pending, sound_->WritableFrames());
    if (frames > 0 && sound_->Write(state.fifo.data() + state.fifoRead, frames)) {
      state.fifoRead += frames * kChannels;
      state.framesWritten += frames;
      pending -= frames;
      worked = true;
    }
  }
  if (pending == 0 && state.fifoRead > 0) {
    state.fifo.clear();
    state.fifoRead = 0;
  }
  if (state.audioDone || pending >= kSoundAheadFrames) return worked;

  std::vector<int16_t> decoded;
  double seconds = 0;
  switch (decoder_->NextAudio(decoded, seconds)) {
    case MediaDecoder::Step::again:
      state.audioStalled = true;
      return worked;
    case MediaDecoder::Step::end:
      state.audioDone = true;
      LogReadError();
      return true;
    case MediaDecoder::Step::ok:
      break;
  }
  seconds -= origin_;
  const size_t frames = decoded.size() / kChannels;
  if (!state.audioStarted) {
    // The sound starts exactly at the target: earlier samples go, a late start is filled with silence.
    if (seconds + double(frames) / kRate <= state.target) return true;
    const auto offset = static_cast<long long>(std::llround((state.target - seconds) * kRate));
    if (offset > 0) {
      decoded.erase(decoded.begin(), decoded.begin() + static_cast<ptrdiff_t>(std::min<size_t>(offset, frames) * kChannels));
    } else if (offset < 0) {
      decoded.insert(decoded.begin(), static_cast<size_t>(-offset) * kChannels, 0);
    }
    state.audioStarted = true;
  }
  state.fifo.insert(state.fifo.end(), decoded.begin(), decoded.end());
  return true;
}

bool PreviewPlayback::DecodeVideo(Decoding& state) {
  FramePtr frame;
  double seconds = 0;
  switch (decoder_->NextVideoFrame(frame, seconds)) {
    case MediaDecoder::Step::again:
      return false;
    case MediaDecoder::Step::end:
      state.videoDone = true;
      if (!state.videoStarted && state.held) Queue(state, std::move(state.held), state.target, true);
      state.videoStarted = true;
      LogReadError();
      return true;
    case MediaDecoder::Step::ok:
      break;
  }
  seconds -= origin_;
  if (state.videoStarted) {
    Queue(state, std::move(frame), seconds, false);
    return true;
  }
  // Decoding goes forward from a key frame: the picture of the target is the last one at or before it.
  if (seconds <= state.target + kFrameSlack / 2) {
    state.held = std::move(frame);
    return true;
  }
  const bool held = static_cast<bool>(state.held);
  if (held) Queue(state, std::move(state.held), state.target, true);
  Queue(state, std::move(frame), seconds, !held);
  state.videoStarted = true;
  return true;
}

void PreviewPlayback::Queue(Decoding& state, FramePtr frame, double seconds, bool first) {
  std::lock_guard lock(mutex_);
  if (state.generation != generation_) return;
  frames_.push_back({std::move(frame), seconds, first});
}

void PreviewPlayback::LogReadError() {
  const int code = decoder_->readError();
  if (code == 0 || error_logged_) return;
  error_logged_ = true;
  // Code 3 is what the media engine calls a decoding error.
  AppendHresult("preview: engine error code 3", code);
}

}  // namespace orvane
