/*
 * Plays a take into a pixel-buffer texture under the control of a method channel. Commands arrive
 * on the platform thread and act on the current playback, which a load worker opens and a task
 * posted back to the platform thread installs. Meanwhile the frame thread takes the picture that
 * is due, converts it, applies trim and skips to the playhead and posts ticks. Pictures rotate
 * through three slots under lock_, while a separate mutex guards the playback pointer. Posted
 * tasks hold only a weak token, so they may outlive the player.
 */
#include "preview_player.h"

#include <cerrno>
#include <chrono>
#include <system_error>

#include <orvane_capture/native/foundation/diagnostics_log.h>
#include <orvane_capture/native/foundation/paths.h>
#include "preview_playback.h"

namespace orvane {

using engine::EncodableMap;
using engine::EncodableValue;

// alive_ is built from liveness_, so liveness_ must stay declared before it in the class.
PreviewPlayer::PreviewPlayer(engine::PluginRegistrar& registrar, PostFunction postTask, DisposeCallback onDispose)
    : registrar_(registrar),
      post_task_(std::move(postTask)),
      on_dispose_(std::move(onDispose)),
      liveness_(std::make_shared<Liveness>(Liveness{this})),
      alive_(liveness_) {}

std::unique_ptr<PreviewPlayer> PreviewPlayer::Create(engine::PluginRegistrar& registrar, PostFunction postTask,
                                                     DisposeCallback onDispose) {
  if (!postTask) return nullptr;
  std::unique_ptr<PreviewPlayer> player(new PreviewPlayer(registrar, std::move(postTask), std::move(onDispose)));
  // A failed start destroys the half-built player here, so the destructor has to cope with a
  // missing channel, thread or texture id.
  if (!player->Start()) return nullptr;
  return player;
}

// The order matters: the channel's name contains the texture id, so registration comes first, and
// the thread starts last because its passes use everything made before it.
bool PreviewPlayer::Start() {
  if (!device_.Create()) {
    AppendHresult("preview: no media engine factory", ENODEV);
    return false;
  }
  texture_ = std::make_unique<engine::PixelBufferTexture>([this](size_t, size_t) { return CopyPixelBuffer(); });
  texture_id_ = registrar_.textures().RegisterTexture(texture_.get());
  if (texture_id_ < 0) return false;
  channel_ = std::make_unique<engine::MethodChannel>(registrar_.messenger(), ChannelName(texture_id_));
  channel_->SetMethodCallHandler([this](const engine::MethodCall& call, Result result) {
    HandleMethodCall(call, std::move(result));
  });
  // Set without frame_mutex_, as the thread that reads it does not exist yet.
  running_ = true;
  try {
    frame_thread_ = std::thread([this] { FrameLoop(); });
  } catch (const std::system_error&) {
    running_ = false;
    return false;
  }
  return true;
}

PreviewPlayer::~PreviewPlayer() {
  // Tasks still queued fail to lock their token from here on and leave the player alone.
  liveness_.reset();
  if (channel_) channel_->SetMethodCallHandler(nullptr);
  {
    // Changing the flag under the mutex keeps the frame thread from missing the wake-up between
    // its check and its wait.
    std::lock_guard lock(frame_mutex_);
    running_ = false;
  }
  frame_wake_.notify_all();
  // The frame thread uses the playback, the converter and the texture, so it must end before any
  // of them goes.
  if (frame_thread_.joinable()) frame_thread_.join();
  // The workers share this flag with the decoder they open; it is raised before the joins, which
  // wait for each worker to finish.
  cancel_loads_->store(true);
  for (LoadWorker& worker : load_workers_) worker.thread.join();
  load_workers_.clear();
  std::shared_ptr<PreviewPlayback> playback;
  {
    std::lock_guard lock(playback_mutex_);
    // Moved out so that the playback, whose destructor joins its decode thread, is not destroyed
    // while the mutex is held.
    playback = std::move(playback_);
  }
  playback.reset();
  if (texture_id_ >= 0) registrar_.textures().UnregisterTexture(texture_id_);
  {
    std::lock_guard lock(lock_);
    latest_.reset();
    handed_.reset();
    spare_.reset();
  }
  channel_.reset();
  texture_.reset();
}

// The returned copy keeps the playback alive for the caller even when Install swaps in another one
// meanwhile.
std::shared_ptr<PreviewPlayback> PreviewPlayer::CurrentPlayback() const {
  std::lock_guard lock(playback_mutex_);
  return playback_;
}

void PreviewPlayer::HandleMethodCall(const engine::MethodCall& call, Result result) {
  const std::string& method = call.method_name();
  const EncodableValue& arguments = call.arguments();
  if (method == "load") {
    Load(arguments, std::move(result));
    return;
  }
  if (method == "dispose") {
    Dispose(std::move(result));
    return;
  }
  // With no take loaded, "play", "pause" and "seek" do nothing and still answer success.
  const auto playback = CurrentPlayback();
  if (method == "play") {
    Play();
  } else if (method == "pause") {
    if (playback) playback->Pause();
  } else if (method == "seek") {
    const auto target = playback ? ParseSeekTarget(arguments, playback->duration()) : std::nullopt;
    if (target) playback->Seek(*target);
  } else if (method == "setTrim") {
    SetTrim(arguments);
  } else if (method == "setSkips") {
    auto skips = ParsePreviewSkips(arguments);
    {
      std::lock_guard lock(lock_);
      skips_ = std::move(skips);
    }
    // Called after lock_ is released, because RestingPosition takes the same non-recursive mutex.
    KeepPausedPictureKept();
  } else {
    result->NotImplemented();
    return;
  }
  result->Success();
}

void PreviewPlayer::Load(const EncodableValue& arguments, Result result) {
  const auto* path = arguments.GetIf<std::string>();
  if (!path) {
    result->Error("bad_args", "Chemin attendu.");
    return;
  }
  JoinFinishedLoads();
  // std::function needs copyable captures, which a unique_ptr is not; sharing the result also
  // leaves it usable in the catch block below.
  std::shared_ptr<engine::MethodResult> pending(std::move(result));
  auto done = std::make_shared<std::atomic<bool>>(false);
  // The worker captures no `this`: opening a file may take long, and all it needs is copied or
  // shared.
  auto work = [path = *path, pending, done, cancel = cancel_loads_, post = post_task_,
               alive = alive_] {
    std::shared_ptr<PreviewPlayback> playback;
    if (FileExists(path)) {
      int error = 0;
      playback = PreviewPlayback::Open(path, cancel, &error);
      // A load that was cancelled is not logged as a failure.
      if (!playback && !cancel->load()) AppendHresult("preview: SetSource failed", error);
    }
    // The answer goes out even when the player is gone by then; only its effects are dropped.
    post([alive, pending, playback] {
      const auto token = alive.lock();
      // With the player gone, a readable take still answers with its duration, and the playback is
      // dropped along with the task.
      if (playback && (!token || token->player->Install(playback))) {
        pending->Success(playback->duration());
      } else {
        pending->Error("unreadable", "Cette prise ne peut pas être lue.");
      }
    });
    // Set as the worker's last step, so JoinFinishedLoads hardly waits when it joins a worker
    // marked done.
    done->store(true);
  };
  try {
    load_workers_.push_back({std::thread(std::move(work)), done});
  } catch (const std::system_error&) {
    pending->Error("unreadable", "Cette prise ne peut pas être lue.");
  }
}

void PreviewPlayer::JoinFinishedLoads() {
  std::erase_if(load_workers_, [](LoadWorker& worker) {
    if (!worker.done->load()) return false;
    worker.thread.join();
    return true;
  });
}

// Starts the decode thread and resets trim and skips before publishing the playback, so the frame
// thread cannot apply the previous take's cuts to the new one.
bool PreviewPlayer::Install(const std::shared_ptr<PreviewPlayback>& playback) {
  if (!playback->Start()) return false;
  {
    std::lock_guard lock(lock_);
    trim_ = {0, playback->duration()};
    skips_.clear();
  }
  // Declared outside the locked block so that the old playback is released, and its thread joined,
  // after the mutex is free.
  std::shared_ptr<PreviewPlayback> previous;
  {
    std::lock_guard lock(playback_mutex_);
    previous = std::exchange(playback_, playback);
  }
  return true;  // `previous` stops here, unless the frame thread still holds it for its pass
}

void PreviewPlayer::Play() {
  const auto playback = CurrentPlayback();
  if (!playback) return;
  const double position = playback->Position();
  const double start = RestingPosition(PlayStartPosition(position, Trim()));
  // A seek drops the queued pictures and primes the sound again, so playback resumes without one
  // when the playhead is already in a good place.
  if (start != position) playback->Seek(start);
  playback->Play();
}

PreviewTrim PreviewPlayer::Trim() const {
  std::lock_guard lock(lock_);
  return trim_;
}

double PreviewPlayer::RestingPosition(double position) const {
  std::lock_guard lock(lock_);
  return KeptPosition(position, trim_, skips_);
}

// A paused preview never rests on a picture that a cut removes: it shows the first one kept.
void PreviewPlayer::KeepPausedPictureKept() {
  const auto playback = CurrentPlayback();
  // While playing, the frame thread's next pass applies the new skips instead.
  if (!playback || playback->playing()) return;
  const double position = playback->Position();
  const PreviewTrim trim = Trim();
  // With a trim from 2 to 8, a playhead at 9 goes to 2 and one at 5 stays; skips are then applied
  // to the result.
  const double inside = position < trim.in || position > trim.out ? trim.in : position;
  const double rest = RestingPosition(inside);
  if (rest != position) playback->Seek(rest);
}

void PreviewPlayer::SetTrim(const EncodableValue& arguments) {
  const auto playback = CurrentPlayback();
  const auto trim = ParsePreviewTrim(arguments, playback ? playback->duration() : 0);
  // Arguments that do not parse leave the old trim in force.
  if (!trim) return;
  {
    std::lock_guard lock(lock_);
    trim_ = *trim;
  }
  if (!playback) return;
  const double position = playback->Position();
  // Seek keeps the play state, so a playing preview goes on from the new place.
  if (position < trim->in || position > trim->out) playback->Seek(RestingPosition(trim->in));
}

void PreviewPlayer::Dispose(Result result) {
  if (const auto playback = CurrentPlayback()) playback->Pause();
  disposed_ = true;
  ticks_stopped_ = true;
  result->Success();
  // Never inside the handler: the callback destroys this player.
  post_task_([alive = alive_, onDispose = on_dispose_, id = texture_id_] {
    if (alive.lock() && onDispose) onDispose(id);
  });
}

void PreviewPlayer::FrameLoop() {
  std::unique_lock lock(frame_mutex_);
  while (running_) {
    // The predicate ends the wait early only on shutdown; otherwise passes start at least 16 ms
    // apart, at most about 62 a second.
    frame_wake_.wait_for(lock, std::chrono::milliseconds(16), [this] { return !running_; });
    if (!running_) break;
    // Unlocked during the pass, so the destructor can clear running_ without waiting for decoding
    // or conversion work to end.
    lock.unlock();
    FramePass();
    lock.lock();
  }
}

void PreviewPlayer::FramePass() {
  const auto playback = CurrentPlayback();
  double position = 0;
  bool playing = false;
  if (playback) {
    const auto playhead = playback->ReadPlayhead();
    position = playhead.position;
    playing = playhead.playing;
    if (playback->hasVideo()) {
      if (FramePtr frame = playback->TakeDueFrame(position)) ShowFrame(*frame);
    }
    if (playing) {
      position = EnforceTrimAndSkips(*playback, position);
      // Asks the playback again, because the trim or a "pause" may have stopped it since the
      // playhead was read.
      if (playback->playing() && position >= playback->duration()) {
        // The end of the take: playback stops there by itself.
        playback->Pause();
        PostTick(playback->duration(), false);
      }
    }
  }
  if (!TickDue(position, playing, last_tick_position_, last_tick_playing_)) return;
  last_tick_position_ = position;
  last_tick_playing_ = playing;
  PostTick(position, playing);
}

// Copies the rules under lock_ and acts on the playback after releasing it. Returns the place the
// playback was moved to, so that the tick reports it rather than the position that was cut.
double PreviewPlayer::EnforceTrimAndSkips(PreviewPlayback& playback, double position) {
  PreviewTrim trim;
  std::vector<PreviewSkip> skips;
  {
    std::lock_guard lock(lock_);
    trim = trim_;
    skips = skips_;
  }
  const TrimAndSkipAction action = orvane::EnforceTrimAndSkips(position, trim, skips);
  switch (action.kind) {
    case TrimAndSkipAction::Kind::pauseAt:
      playback.PauseAt(action.position);
      return action.position;
    case TrimAndSkipAction::Kind::seekTo:
      playback.Seek(action.position);
      return action.position;
    case TrimAndSkipAction::Kind::none:
      break;
  }
  return position;
}

void PreviewPlayer::PostTick(double position, bool playing) {
  if (ticks_stopped_) return;
  post_task_([alive = alive_, position, playing] {
    const auto token = alive.lock();
    // Catches ticks that were already queued when "dispose" arrived; ticks_stopped_ only prevents
    // new ones.
    if (!token || token->player->disposed_ || !token->player->channel_) return;
    token->player->channel_->InvokeMethod("tick", EncodableMap{{"position", position}, {"isPlaying", playing}});
  });
}

void PreviewPlayer::ShowFrame(const AVFrame& frame) {
  const int width = frame.width;
  const int height = frame.height;
  if (width <= 0 || height <= 0) return;
  std::unique_ptr<Picture> picture;
  {
    std::lock_guard lock(lock_);
    // While it is being filled the picture sits in no slot, so conversion runs without lock_ and
    // CopyPixelBuffer cannot hand it out half written.
    picture = std::move(spare_);
  }
  if (!picture || picture->frame->width != width || picture->frame->height != height) {
    picture = MakePicture(width, height);
    if (!picture) {
      if (!picture_failure_logged_) DiagnosticsLog("preview: the frame surface cannot be shared");
      picture_failure_logged_ = true;
      return;
    }
    picture_failure_logged_ = false;
  }
  if (width != converter_width_ || height != converter_height_) {
    if (!converter_.Init(device_, width, height, width, height)) return;
    // Stored only after Init succeeds, so a failed one is tried again with the next picture.
    converter_width_ = width;
    converter_height_ = height;
  }
  if (!converter_.Convert(frame, *picture->frame)) return;  // that picture is passed over
  {
    std::lock_guard lock(lock_);
    if (latest_) spare_ = std::move(latest_);  // never handed out: the new one replaces it
    latest_ = std::move(picture);
  }
  // Called after lock_ is released, since CopyPixelBuffer takes it too.
  registrar_.textures().MarkTextureFrameAvailable(texture_id_);
}

// Without a newer picture the last one is handed out again; before the first picture there is none
// and the result is null.
const engine::PixelBuffer* PreviewPlayer::CopyPixelBuffer() {
  std::lock_guard lock(lock_);
  if (latest_) {
    // The picture handed out before stays untouched until this call, as the registrar requires.
    if (handed_) spare_ = std::move(handed_);
    handed_ = std::move(latest_);
  }
  return handed_ ? &handed_->pixels : nullptr;
}

std::unique_ptr<PreviewPlayer::Picture> PreviewPlayer::MakePicture(int width, int height) {
  auto picture = std::make_unique<Picture>();
  picture->frame.reset(av_frame_alloc());
  if (!picture->frame) return nullptr;
  AVFrame& frame = *picture->frame;
  frame.format = AV_PIX_FMT_BGRA;
  frame.width = width;
  frame.height = height;
  frame.color_range = AVCOL_RANGE_JPEG;
  // Rows without padding: the texture's readers take rows of exactly width x 4 bytes.
  frame.linesize[0] = width * 4;
  // With linesize[0] already set, libav keeps that row size instead of choosing a padded one: a
  // width of 1366 gives rows of 5464 bytes.
  if (av_frame_get_buffer(&frame, 1) < 0) return nullptr;
  // Only points into the frame's buffer, so the frame and this description must live and move
  // together in Picture.
  picture->pixels = {frame.data[0], static_cast<size_t>(width), static_cast<size_t>(height)};
  return picture;
}

}  // namespace orvane
