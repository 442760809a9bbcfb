#include "take_file.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include <orvane_capture/native/foundation/diagnostics_log.h>
#include <orvane_capture/native/capture/mp4_box_header.h>
#include <orvane_capture/native/foundation/paths.h>
#include <orvane_capture/native/foundation/user_folders.h>

namespace orvane {
namespace {

constexpr int kBufferBytes = 256 * 1024;
constexpr int64_t kNoWrite = std::numeric_limits<int64_t>::max();

std::string FolderOf(const std::string& path) {
  const size_t separator = path.rfind('/');
  return separator == std::string::npos ? "." : separator == 0 ? "/" : path.substr(0, separator);
}

// Copies `length` bytes at `offset` of one file to the same place in another: in the kernel where
// the filesystem can, else through a buffer.
bool CopyBytes(int from, int to, int64_t offset, int64_t length) {
  off64_t in = offset;
  off64_t out = offset;
  while (length > 0) {
    const auto chunk = static_cast<size_t>(std::min<int64_t>(length, 1 << 30));
    const ssize_t n = ::copy_file_range(from, &in, to, &out, chunk, 0);
    if (n > 0) {
      length -= n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)) return false;
    std::vector<char> buffer(1 << 20);
    while (length > 0) {
      const ssize_t got = ::pread(from, buffer.data(), static_cast<size_t>(std::min<int64_t>(length, 1 << 20)), in);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      for (ssize_t done = 0; done < got;) {
        const ssize_t put = ::pwrite(to, buffer.data() + done, static_cast<size_t>(got - done), out + done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += put;
      }
      in += got;
      out += got;
      length -= got;
    }
  }
  return true;
}

}  // namespace

std::unique_ptr<TakeFile> TakeFile::Create(const std::string& path, int64_t headroom) {
  // Read as well: a file deleted while it is written is copied back from this descriptor.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  return Adopt(fd, headroom, path);
}

std::unique_ptr<TakeFile> TakeFile::CreateReplacement(const std::string& path, const std::string& named_path) {
  int fd = ::open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
  std::string name;
  if (fd < 0) {
    fd = ::open(named_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    name = named_path;
  }
  if (fd < 0) return nullptr;
  return Adopt(fd, 0, name);
}

std::unique_ptr<TakeFile> TakeFile::Adopt(int fd, int64_t headroom, std::string path) {
  std::unique_ptr<TakeFile> file(new TakeFile(fd, headroom, std::move(path)));
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
  if (buffer != nullptr) {
    file->io_ = avio_alloc_context(buffer, kBufferBytes, 1, file.get(), nullptr, &TakeFile::WritePacket, &TakeFile::Seek);
  }
  if (file->io_ == nullptr) {
    av_free(buffer);
    errno = ENOMEM;
    return nullptr;
  }
  file->io_->seekable = AVIO_SEEKABLE_NORMAL;
  file->KeepHeadroom(0);
  return file;
}

TakeFile::TakeFile(int fd, int64_t headroom, std::string path)
    : fd_(fd), path_(std::move(path)), headroom_(headroom), lowest_write_(kNoWrite),
      private_folder_(!path_.empty() && TakesInTemporaryFolder(path_)) {}

TakeFile::~TakeFile() { Close(); }

// Allocated but beyond the file's size, the space ahead shows nowhere and is given back by Close;
// writes into it never meet a full disk.
void TakeFile::KeepHeadroom(int64_t end) {
  if (!can_reserve_ || headroom_ <= 0 || end + headroom_ / 2 <= reserved_end_) return;
  const int64_t from = std::max(reserved_end_, end);
  if (::fallocate(fd_.get(), FALLOC_FL_KEEP_SIZE, from, end + headroom_ - from) == 0) {
    reserved_end_ = end + headroom_;
  } else if (errno == ENOSPC || errno == EDQUOT) {
    disk_full_ = true;
  } else {
    can_reserve_ = false;  // the filesystem cannot keep space ahead; a full disk shows at a write
  }
}

int TakeFile::WritePacket(void* opaque, uint8_t* data, int size) {
  auto& file = *static_cast<TakeFile*>(opaque);
  const off_t at = ::lseek(file.fd_.get(), 0, SEEK_CUR);
  file.lowest_write_ = std::min<int64_t>(file.lowest_write_, at);
  file.KeepHeadroom(at + size);
  int done = 0;
  while (done < size) {
    const ssize_t n = ::write(file.fd_.get(), data + done, static_cast<size_t>(size - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int cause = n < 0 ? errno : EIO;
      if (cause == ENOSPC || cause == EDQUOT) file.disk_full_ = true;
      if (!file.failed_) AppendHresult("writer: write failed", AVERROR(cause));
      file.failed_ = true;
      return AVERROR(cause);
    }
    done += static_cast<int>(n);
  }
  return size;
}

bool TakeFile::DeclareMovieLength(double seconds) {
  // The header leads the index, which follows the file type at the head of the file.
  unsigned char head[4096];
  const ssize_t got = ::pread(fd_.get(), head, sizeof head, 0);
  if (got < 16 || !(seconds >= 0)) return false;
  const auto size = static_cast<uint64_t>(got);
  uint64_t at = 0;
  while (at + 16 <= size) {
    const Mp4BoxHeader box = DecodeMp4BoxHeader(head + at, size - at);
    if (box.size < box.length) return false;
    if (std::memcmp(head + at + 4, "moov", 4) == 0) {
      const uint64_t movie = at + box.length;
      if (movie + 36 > size || std::memcmp(head + movie + 4, "mvhd", 4) != 0) return false;
      const bool wide = head[movie + 8] == 1;
      const uint64_t scale_at = movie + (wide ? 28 : 20);
      const auto timescale = static_cast<double>(BigEndian(head + scale_at, 4));
      const auto length = static_cast<uint64_t>(std::llround(seconds * timescale));
      unsigned char value[8];
      const int bytes = wide ? 8 : 4;
      for (int i = 0; i < bytes; ++i) value[i] = static_cast<unsigned char>(length >> (8 * (bytes - 1 - i)));
      const auto offset = static_cast<off_t>(scale_at + 4);
      lowest_write_ = std::min<int64_t>(lowest_write_, offset);
      return ::pwrite(fd_.get(), value, static_cast<size_t>(bytes), offset) == bytes;
    }
    at += box.size;
  }
  return false;
}

int64_t TakeFile::Seek(void* opaque, int64_t offset, int whence) {
  auto& file = *static_cast<TakeFile*>(opaque);
  if (whence == AVSEEK_SIZE) {
    struct stat info {};
    return ::fstat(file.fd_.get(), &info) == 0 ? info.st_size : AVERROR(errno);
  }
  const off_t at = ::lseek(file.fd_.get(), offset, whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : at;
}

namespace {

// Blocks allocated beyond the end of a file show in no size; truncating the file to its own size
// drops them (ext4 and tmpfs do) and changes nothing else.
void DropBlocksBeyondEnd(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) == 0 && static_cast<int64_t>(info.st_blocks) * 512 > info.st_size) {
    ::ftruncate(fd, info.st_size);
  }
}

}  // namespace

void TakeFile::ReleaseHeadroom() {
  DropBlocksBeyondEnd(fd_.get());
  reserved_end_ = 0;
  can_reserve_ = false;
}

void TakeFile::ReleaseSpaceBeyondEnd(const std::string& path) {
  const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd) DropBlocksBeyondEnd(fd.get());
}

bool TakeFile::SyncFolderOf(const std::string& path) {
  const UniqueFd folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return folder && ::fsync(folder.get()) == 0;
}

bool TakeFile::WritePending() {
  if (io_ == nullptr) return false;
  const int64_t end = avio_tell(io_);
  if (end == written_) return false;
  avio_flush(io_);
  written_ = end;
  return true;
}

bool TakeFile::Sync() const { return fd_.valid() && ::fdatasync(fd_.get()) == 0; }

uint64_t TakeFile::FreeBytes() const {
  struct statvfs volume {};
  if (!fd_ || ::fstatvfs(fd_.get(), &volume) != 0) return 0;
  return static_cast<uint64_t>(volume.f_bavail) * static_cast<uint64_t>(volume.f_frsize);
}

TakeFile::Place TakeFile::KeepInPlace(std::mutex& muxer_lock) {
  struct stat mine {};
  struct stat there {};
  if (!fd_ || path_.empty() || ::fstat(fd_.get(), &mine) != 0) return Place::kInPlace;
  if (::stat(path_.c_str(), &there) == 0 && there.st_dev == mine.st_dev && there.st_ino == mine.st_ino) {
    return Place::kInPlace;
  }
  const std::string folder = FolderOf(path_);
  struct stat folder_info {};
  const bool folder_made = ::stat(folder.c_str(), &folder_info) != 0;
  if (folder_made) {
    // A private temporary folder is only ever made again as such, never taken over from another.
    const std::string temporary = private_folder_ ? PrivateTempFolder() : std::string();
    if (private_folder_ && (temporary.empty() || folder.rfind(temporary + "/", 0) != 0)) return Place::kLost;
    if (!MakeFolders(folder, private_folder_ ? 0700 : 0755)) return Place::kLost;
  }
  return WriteBack(muxer_lock, folder_made);
}

TakeFile::Place TakeFile::WriteBack(std::mutex& muxer_lock, bool folder_made) {
  const Place written_back = folder_made ? Place::kFolderMadeAgain : Place::kWrittenBack;
  struct stat mine {};
  if (::fstat(fd_.get(), &mine) != 0) return Place::kLost;
  // A file that was only moved still has a name elsewhere: it takes its own one back as well.
  if (mine.st_nlink > 0) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) == 0) return written_back;
  }
  // Both copies exist until the old one goes: the copy must leave the disk its headroom.
  if (FreeBytes() < static_cast<uint64_t>(mine.st_size) + static_cast<uint64_t>(std::max<int64_t>(headroom_, 0))) {
    return Place::kLost;
  }
  // Read as well: the copy becomes the take's descriptor, which the next disappearance copies from.
  const UniqueFd copy(::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mine.st_mode & 0777));
  if (!copy) return Place::kLost;
  {
    std::lock_guard lock(muxer_lock);
    lowest_write_ = kNoWrite;
  }
  bool ok = CopyBytes(fd_.get(), copy.get(), 0, mine.st_size);
  {
    // What the muxer wrote meanwhile is copied under its lock, and it goes on in the copy.
    std::lock_guard lock(muxer_lock);
    if (io_ != nullptr) avio_flush(io_);
    struct stat now {};
    const int64_t from = std::min<int64_t>(mine.st_size, lowest_write_);
    ok = ok && ::fstat(fd_.get(), &now) == 0 && CopyBytes(fd_.get(), copy.get(), from, now.st_size - from);
    const off_t at = ::lseek(fd_.get(), 0, SEEK_CUR);
    ok = ok && at >= 0 && ::lseek(copy.get(), at, SEEK_SET) == at && ::dup3(copy.get(), fd_.get(), O_CLOEXEC) >= 0;
    if (ok) {
      reserved_end_ = 0;
      can_reserve_ = true;
      KeepHeadroom(at);
    }
  }
  if (!ok) {
    ::unlink(path_.c_str());
    return Place::kLost;
  }
  return written_back;
}

bool TakeFile::Name(const std::string& path) {
  if (!path_.empty()) return path_ == path;
  if (!fd_) return false;
  const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
  path_ = path;
  return true;
}

void TakeFile::Discard() {
  if (io_ != nullptr) {
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
  fd_.Reset();
  if (!path_.empty()) std::remove(path_.c_str());
}

bool TakeFile::Close() {
  if (!fd_) return !failed_;
  if (io_ != nullptr) {
    avio_flush(io_);
    if (io_->error < 0) failed_ = true;
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
  // The space kept ahead goes back to the disk: the file ends where its data ends.
  if (reserved_end_ > 0) ReleaseHeadroom();
  if (::fdatasync(fd_.get()) != 0) failed_ = true;
  if (!fd_.Close()) failed_ = true;
  return !failed_;
}

}  // namespace orvane
