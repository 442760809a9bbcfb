#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

struct AVIOContext;

namespace orvane {

// The file of a take as the muxer writes it. Whatever the muxer emits is written out at once
// (a fragmented take emits one whole fragment at a time), and space is kept allocated ahead of the
// file's end, so that a disk filled meanwhile by another program still lets the take finish it.
class TakeFile {
 public:
  // The file is created or truncated; `headroom` bytes are kept allocated ahead of its end when the
  // filesystem allows it. None, with errno set, when it cannot be created.
  static std::unique_ptr<TakeFile> Create(const std::string& path, int64_t headroom);
  ~TakeFile();
  TakeFile(const TakeFile&) = delete;
  TakeFile& operator=(const TakeFile&) = delete;

  // Gives back the space a take left allocated beyond the end of its file when it was cut short.
  static void ReleaseSpaceBeyondEnd(const std::string& path);

  // Handed to the muxer; owned by this object.
  AVIOContext* io() const { return io_; }

  // Writes out what the muxer left in the buffer; true when bytes reached the file since the last
  // call. Called under the caller's muxer lock.
  bool WritePending();
  // Flushes the file's data to the disk; any thread.
  bool Sync() const;
  // The space ahead could not be kept, or a write met a full disk.
  bool diskFull() const { return disk_full_.load(); }
  // Writes what is left, gives back the space kept ahead and closes; false when data was lost.
  bool Close();

 private:
  TakeFile(int fd, int64_t headroom);
  static int WritePacket(void* opaque, uint8_t* data, int size);
  static int64_t Seek(void* opaque, int64_t offset, int whence);
  void KeepHeadroom(int64_t end);
  void ReleaseHeadroom();

  int fd_ = -1;
  AVIOContext* io_ = nullptr;
  const int64_t headroom_;
  int64_t reserved_end_ = 0;  // the end of the space allocated so far
  bool can_reserve_ = true;
  bool failed_ = false;
  int64_t written_ = 0;  // muxer bytes already handed to the file
  std::atomic<bool> disk_full_{false};
};

}  // namespace orvane
