#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <engine/method_channel.h>
#include <engine/plugin_registrar.h>
#include <engine/texture_registrar.h>
#include <orvane_capture/native/capture/gpu_device.h>
#include "preview_rules.h"
#include <orvane_capture/native/capture/video_converter.h>

namespace orvane {

class PreviewPlayback;

inline constexpr const char* kPreviewChannelPrefix = "app.orvane.preview.";

// The plugin side of one take preview: plays a take with its trim and skips applied into a
// pixel-buffer texture, with its sound, and answers the channel "app.orvane.preview.<texture id>"
// ("load", "play", "pause", "seek", "setTrim", "setSkips", "dispose"), on which it reports the
// playhead with "tick". Made, used and destroyed on the platform thread.
class PreviewPlayer {
 public:
  using Task = std::function<void()>;
  // Runs a task later on the platform thread (from any thread); may drop it when the plugin goes.
  using PostFunction = std::function<void(Task)>;
  // Removes the player of that texture from the plugin's table, which destroys it.
  using DisposeCallback = std::function<void(int64_t textureId)>;

  // Registers the texture, opens the channel and starts the frame thread; none when the player
  // cannot start ("createPreview" then answers "preview_failed").
  static std::unique_ptr<PreviewPlayer> Create(engine::PluginRegistrar& registrar, PostFunction postTask,
                                               DisposeCallback onDispose);
  // Joins every thread of the player; tasks it posted that have not run yet then do nothing.
  ~PreviewPlayer();
  PreviewPlayer(const PreviewPlayer&) = delete;
  PreviewPlayer& operator=(const PreviewPlayer&) = delete;

  int64_t textureId() const { return texture_id_; }
  static std::string ChannelName(int64_t textureId) { return kPreviewChannelPrefix + std::to_string(textureId); }

 private:
  using Result = std::unique_ptr<engine::MethodResult>;

  // What the tasks a player posts hold: it lives exactly as long as the player.
  struct Liveness {
    PreviewPlayer* player;
  };
  // A BGRA picture whose rows are exactly width x 4 bytes, as the texture hands them out.
  struct Picture {
    FramePtr frame;
    engine::PixelBuffer pixels;
  };
  struct LoadWorker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  PreviewPlayer(engine::PluginRegistrar& registrar, PostFunction postTask, DisposeCallback onDispose);
  bool Start();

  void HandleMethodCall(const engine::MethodCall& call, Result result);
  void Load(const engine::EncodableValue& arguments, Result result);
  void Play();
  void SetTrim(const engine::EncodableValue& arguments);
  PreviewTrim Trim() const;
  // The kept place where a playhead at `position` rests (see KeptPosition).
  double RestingPosition(double position) const;
  void KeepPausedPictureKept();
  void Dispose(Result result);
  bool Install(const std::shared_ptr<PreviewPlayback>& playback);
  std::shared_ptr<PreviewPlayback> CurrentPlayback() const;
  void JoinFinishedLoads();

  void FrameLoop();
  void FramePass();
  void ShowFrame(const AVFrame& frame);
  double EnforceTrimAndSkips(PreviewPlayback& playback, double position);
  void PostTick(double position, bool playing);
  const engine::PixelBuffer* CopyPixelBuffer();
  static std::unique_ptr<Picture> MakePicture(int width, int height);

  engine::PluginRegistrar& registrar_;
  PostFunction post_task_;
  DisposeCallback on_dispose_;
  std::shared_ptr<Liveness> liveness_;
  const std::weak_ptr<Liveness> alive_;  // copied by any thread, while liveness_ is reset only at the end
  GpuDevice device_;
  std::unique_ptr<engine::PixelBufferTexture> texture_;
  int64_t texture_id_ = -1;
  std::unique_ptr<engine::MethodChannel> channel_;
  bool disposed_ = false;                // platform thread
  std::atomic<bool> ticks_stopped_{false};  // after "dispose" the frame thread posts no tick

  // Guards the trim, the skips and the pictures.
  mutable std::mutex lock_;
  PreviewTrim trim_;
  std::vector<PreviewSkip> skips_;
  std::unique_ptr<Picture> latest_;  // the newest picture, not yet handed out
  std::unique_ptr<Picture> handed_;  // the picture the texture handed out last
  std::unique_ptr<Picture> spare_;   // free for the next picture

  mutable std::mutex playback_mutex_;
  std::shared_ptr<PreviewPlayback> playback_;

  std::thread frame_thread_;
  std::mutex frame_mutex_;
  std::condition_variable frame_wake_;
  bool running_ = false;  // under frame_mutex_
  // Frame thread only.
  VideoConverter converter_;
  int converter_width_ = 0;
  int converter_height_ = 0;
  bool picture_failure_logged_ = false;
  double last_tick_position_ = -1;
  bool last_tick_playing_ = false;

  std::vector<LoadWorker> load_workers_;  // platform thread
  std::shared_ptr<std::atomic<bool>> cancel_loads_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace orvane
