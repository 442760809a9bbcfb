#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "task_runner.h"

namespace orvane::engine {

// A frame on the CPU: BGRA, premultiplied alpha, rows of width * 4 bytes.
struct PixelBuffer {
  const uint8_t* buffer = nullptr;
  size_t width = 0;
  size_t height = 0;
};

// A texture whose newest frame is handed out by its owner on request. The returned buffer must
// stay valid until the next call or until the texture is unregistered.
class PixelBufferTexture {
 public:
  using CopyBufferCallback = std::function<const PixelBuffer*(size_t width, size_t height)>;

  explicit PixelBufferTexture(CopyBufferCallback copy) : copy_(std::move(copy)) {}
  const PixelBuffer* CopyPixelBuffer(size_t width, size_t height) const { return copy_(width, height); }

 private:
  CopyBufferCallback copy_;
};

// The platform side: plugins register their textures and say when a new frame is ready.
class TextureRegistrar {
 public:
  virtual ~TextureRegistrar() = default;
  // Answers an identifier >= 1. Platform thread.
  virtual int64_t RegisterTexture(PixelBufferTexture* texture) = 0;
  // Safe from any thread; false for an unknown identifier.
  virtual bool MarkTextureFrameAvailable(int64_t texture_id) = 0;
  // After this the texture is never read again; `done` runs later on the platform thread.
  virtual bool UnregisterTexture(int64_t texture_id, std::function<void()> done = nullptr) = 0;
};

// The application's side: texture views read the newest frame and hear when there is a new one.
class TextureLookup {
 public:
  using FrameObserver = std::function<void(int64_t texture_id)>;
  using FrameReader = std::function<void(const PixelBuffer& frame)>;

  virtual ~TextureLookup() = default;
  // Lets `read` look at the newest frame, sized as close to the request as the owner can; false
  // when the texture is unknown or has no frame yet. Platform thread.
  virtual bool ReadFrame(int64_t texture_id, size_t width, size_t height, const FrameReader& read) const = 0;
  // Told on the platform thread, at most once per burst of marks, that a texture has a new frame.
  virtual int AddFrameObserver(FrameObserver observer) = 0;
  virtual void RemoveFrameObserver(int token) = 0;
};

// The engine's textures: plugins see the registrar, the application the lookup.
class TextureRegistry final : public TextureRegistrar, public TextureLookup {
 public:

  explicit TextureRegistry(TaskRunner& runner) : runner_(runner) {}
  ~TextureRegistry() override;

  int64_t RegisterTexture(PixelBufferTexture* texture) override;
  bool MarkTextureFrameAvailable(int64_t texture_id) override;
  bool UnregisterTexture(int64_t texture_id, std::function<void()> done = nullptr) override;

  bool ReadFrame(int64_t texture_id, size_t width, size_t height, const FrameReader& read) const override;
  int AddFrameObserver(FrameObserver observer) override;
  void RemoveFrameObserver(int token) override;

  bool Contains(int64_t texture_id) const;

 private:
  struct Shared {
    std::mutex mutex;
    std::set<int64_t> pending_marks;
    std::map<int, FrameObserver> observers;
    int next_token = 1;
    bool alive = true;
  };

  TaskRunner& runner_;
  mutable std::mutex mutex_;
  std::map<int64_t, PixelBufferTexture*> textures_;
  int64_t next_id_ = 1;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace orvane::engine
