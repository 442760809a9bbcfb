#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <orvane_capture/native/foundation/unique_fd.h>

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
  // A copy meant to replace `path`: a file without a name in the same folder, so that a crash
  // while it is written leaves nothing behind; where the filesystem cannot, `named_path` at once.
  static std::unique_ptr<TakeFile> CreateReplacement(const std::string& path, const std::string& named_path);
  ~TakeFile();
  TakeFile(const TakeFile&) = delete;
  TakeFile& operator=(const TakeFile&) = delete;

  // Gives back the space a take left allocated beyond the end of its file when it was cut short.
  static void ReleaseSpaceBeyondEnd(const std::string& path);
  // A rename or a link into the folder of `path` is on the disk once this returns true.
  static bool SyncFolderOf(const std::string& path);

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
  // A replacement given up on: closed without being taken to the disk, and removed if it has a name.
  void Discard();

  // Bytes free for this user on the volume that holds the file, wherever its name went.
  uint64_t FreeBytes() const;

  // Where the take's file stands once its name has been looked at again.
  enum class Place { kInPlace, kWrittenBack, kFolderMadeAgain, kLost };
  // When the file's name no longer leads to it (the file or its folder was deleted or moved), the
  // folder is made again and the file written back under its name from the descriptor, which still
  // holds every byte; writing goes on in the file written back. `muxer_lock` is the lock the file
  // is written under; the bulk of the copy is made outside it. kLost while that cannot be done.
  Place KeepInPlace(std::mutex& muxer_lock);

  // Writes `seconds` as the length the file's movie header declares, which a file whose index was
  // written empty ahead of its fragments leaves at 0 and some readers then guess; false when the
  // file has no movie header where the muxer writes it. Under the caller's muxer lock.
  bool DeclareMovieLength(double seconds);

  // Gives a replacement its name; a file created under a name already has it. Before Close.
  bool Name(const std::string& path);

 private:
  TakeFile(int fd, int64_t headroom, std::string path);
  static std::unique_ptr<TakeFile> Adopt(int fd, int64_t headroom, std::string path);
  Place WriteBack(std::mutex& muxer_lock, bool folder_made);
  static int WritePacket(void* opaque, uint8_t* data, int size);
  static int64_t Seek(void* opaque, int64_t offset, int whence);
  void KeepHeadroom(int64_t end);
  void ReleaseHeadroom();

  UniqueFd fd_;  // kept as it is when the file is written back: another file takes its number
  AVIOContext* io_ = nullptr;
  std::string path_;  // "" for a replacement that has no name yet
  const int64_t headroom_;
  int64_t reserved_end_ = 0;  // the end of the space allocated so far
  bool can_reserve_ = true;
  bool failed_ = false;
  int64_t written_ = 0;  // muxer bytes already handed to the file
  int64_t lowest_write_ = 0;  // the lowest offset written since a write-back began to copy
  std::atomic<bool> disk_full_{false};
  const bool private_folder_;  // the file lies in the private temporary folder
};

}  // namespace orvane
