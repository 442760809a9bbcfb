#include "take_file.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "diagnostics_log.h"

namespace orvane {
namespace {

constexpr int kBufferBytes = 256 * 1024;

}  // namespace

std::unique_ptr<TakeFile> TakeFile::Create(const std::string& path, int64_t headroom) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  std::unique_ptr<TakeFile> file(new TakeFile(fd, headroom));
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

TakeFile::TakeFile(int fd, int64_t headroom) : fd_(fd), headroom_(headroom) {}

TakeFile::~TakeFile() { Close(); }

// Allocated but beyond the file's size, the space ahead shows nowhere and is given back by Close;
// writes into it never meet a full disk.
void TakeFile::KeepHeadroom(int64_t end) {
  if (!can_reserve_ || headroom_ <= 0 || end + headroom_ / 2 <= reserved_end_) return;
  const int64_t from = std::max(reserved_end_, end);
  if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, from, end + headroom_ - from) == 0) {
    reserved_end_ = end + headroom_;
  } else if (errno == ENOSPC || errno == EDQUOT) {
    disk_full_ = true;
  } else {
    can_reserve_ = false;  // the filesystem cannot keep space ahead; a full disk shows at a write
  }
}

int TakeFile::WritePacket(void* opaque, uint8_t* data, int size) {
  auto& file = *static_cast<TakeFile*>(opaque);
  const off_t at = ::lseek(file.fd_, 0, SEEK_CUR);
  file.KeepHeadroom(at + size);
  int done = 0;
  while (done < size) {
    const ssize_t n = ::write(file.fd_, data + done, static_cast<size_t>(size - done));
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

int64_t TakeFile::Seek(void* opaque, int64_t offset, int whence) {
  auto& file = *static_cast<TakeFile*>(opaque);
  if (whence == AVSEEK_SIZE) {
    struct stat info {};
    return ::fstat(file.fd_, &info) == 0 ? info.st_size : AVERROR(errno);
  }
  const off_t at = ::lseek(file.fd_, offset, whence & ~AVSEEK_FORCE);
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
  DropBlocksBeyondEnd(fd_);
  reserved_end_ = 0;
  can_reserve_ = false;
}

void TakeFile::ReleaseSpaceBeyondEnd(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  DropBlocksBeyondEnd(fd);
  ::close(fd);
}

bool TakeFile::WritePending() {
  if (io_ == nullptr) return false;
  const int64_t end = avio_tell(io_);
  if (end == written_) return false;
  avio_flush(io_);
  written_ = end;
  return true;
}

bool TakeFile::Sync() const { return fd_ >= 0 && ::fdatasync(fd_) == 0; }

bool TakeFile::Close() {
  if (fd_ < 0) return !failed_;
  if (io_ != nullptr) {
    avio_flush(io_);
    if (io_->error < 0) failed_ = true;
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
  // The space kept ahead goes back to the disk: the file ends where its data ends.
  if (reserved_end_ > 0) ReleaseHeadroom();
  if (::fdatasync(fd_) != 0) failed_ = true;
  if (::close(fd_) != 0) failed_ = true;
  fd_ = -1;
  return !failed_;
}

}  // namespace orvane
