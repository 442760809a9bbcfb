/*
 * Keeps the table of registered textures, lends their frames to readers and tells observers about
 * new ones. `mutex_` guards the table and is held while a frame is read; the mutex in `shared_`
 * guards pending marks and observers. A mark goes from any thread through the task runner to the
 * observers, which then fetch the frame themselves with ReadFrame.
 */
#include "texture_registrar.h"

namespace orvane::engine {

// Notices still queued hold `shared_` alive and find `alive` false, so they end without calling an
// observer.
TextureRegistry::~TextureRegistry() {
  std::lock_guard lock(shared_->mutex);
  shared_->alive = false;
}

int64_t TextureRegistry::RegisterTexture(PixelBufferTexture* texture) {
  if (texture == nullptr) return -1;
  std::lock_guard lock(mutex_);
  const int64_t id = next_id_++;
  textures_[id] = texture;
  return id;
}

bool TextureRegistry::MarkTextureFrameAvailable(int64_t texture_id) {
  if (!Contains(texture_id)) return false;
  {
    std::lock_guard lock(shared_->mutex);
    // A frame mark already on its way covers this one: the reader always takes the newest frame.
    if (!shared_->pending_marks.insert(texture_id).second) return true;
  }
  // Captures `shared_` and not `this`, because the task may run after the registry is gone.
  runner_.Post([shared = shared_, texture_id] {
    std::map<int, FrameObserver> observers;
    {
      std::lock_guard lock(shared->mutex);
      // Erased before the observers run, so a frame marked during their calls queues a notice of
      // its own.
      shared->pending_marks.erase(texture_id);
      if (!shared->alive) return;
      // The copy lets observers add or remove observers without deadlock; one removed during the
      // round may still be called.
      observers = shared->observers;
    }
    for (auto& [token, observer] : observers) observer(texture_id);
  });
  return true;
}

bool TextureRegistry::UnregisterTexture(int64_t texture_id, std::function<void()> done) {
  bool found;
  {
    // Waits for a reader inside the texture's callback, so the owner may free it after `done`.
    std::lock_guard lock(mutex_);
    found = textures_.erase(texture_id) > 0;
  }
  // Posted even when the identifier was unknown.
  if (done) runner_.Post(std::move(done));
  return found;
}

int TextureRegistry::AddFrameObserver(FrameObserver observer) {
  std::lock_guard lock(shared_->mutex);
  const int token = shared_->next_token++;
  shared_->observers[token] = std::move(observer);
  return token;
}

void TextureRegistry::RemoveFrameObserver(int token) {
  std::lock_guard lock(shared_->mutex);
  shared_->observers.erase(token);
}

bool TextureRegistry::ReadFrame(int64_t texture_id, size_t width, size_t height, const FrameReader& read) const {
  // Held until `read` returns, so `read` must not register, mark, unregister or read textures
  // here: the mutex is not recursive.
  std::lock_guard lock(mutex_);
  auto found = textures_.find(texture_id);
  if (found == textures_.end()) return false;
  const PixelBuffer* frame = found->second->CopyPixelBuffer(width, height);
  if (frame == nullptr || frame->buffer == nullptr || frame->width == 0 || frame->height == 0) return false;
  read(*frame);
  return true;
}

bool TextureRegistry::Contains(int64_t texture_id) const {
  std::lock_guard lock(mutex_);
  return textures_.count(texture_id) > 0;
}

}  // namespace orvane::engine
