/*
 * Reads whole text files into memory and replaces JSON files through a rename. WriteJsonFileAtomic
 * fills a neighbour named with .tmp, closes it and renames it over the target, so a reader finds
 * the old text or the new one, not a half-written file. Syncing to disk is a separate matter, done
 * there only for DiskSync::kBeforeReturn.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "json_value.h"
#include "unique_fd.h"

namespace orvane {
namespace {

constexpr off_t kMaxJsonFileBytes = 64 * 1024 * 1024;

bool WriteAll(int fd, const std::string& bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno, so one is given here for Abandon to keep.
      if (n == 0) errno = EIO;
      return false;
    }
    written += static_cast<size_t>(n);
  }
  return true;
}

// Removes the temporary file and keeps the errno of the failure for the caller.
bool Abandon(const std::string& temporary) {
  const int cause = errno;
  ::unlink(temporary.c_str());
  errno = cause;
  return false;
}

bool SyncFolderOf(const std::string& path) {
  const size_t separator = path.rfind('/');
  // "take.json" gives ".", "/take.json" gives "/" and "/a/take.json" gives "/a"; without the
  // middle case the root would become an empty path.
  const std::string folder = separator == std::string::npos ? "." : separator == 0 ? "/" : path.substr(0, separator);
  const UniqueFd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return directory && ::fsync(directory.get()) == 0;
}

}  // namespace

std::optional<std::string> ReadTextFile(const std::string& path) {
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return std::nullopt;
  struct stat info {};
  // The size is checked before the buffer is allocated, so an oversized file costs no memory.
  if (fstat(file.get(), &info) != 0 || info.st_size > kMaxJsonFileBytes) return std::nullopt;
  std::string bytes(static_cast<size_t>(info.st_size), '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(file.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    // The file got shorter after fstat; the resize below then cuts off the unused zero bytes.
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

JsonValue ReadJsonFile(const std::string& path) {
  const std::optional<std::string> text = ReadTextFile(path);
  // A file that cannot be read and text that cannot be parsed both give an empty JsonValue, so the
  // caller cannot tell them apart.
  return text ? ParseJson(*text) : JsonValue();
}

bool WriteJsonFileAtomic(const std::string& path, const JsonValue& value, DiskSync sync) {
  const std::string text = value.Dump(2);
  const std::string temporary = path + ".tmp";
  UniqueFd file(::open(temporary.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644));
  if (file.get() < 0) return false;
  // The data reaches the disk before the rename, so a power cut leaves the old file or the new one.
  const bool now = sync == DiskSync::kBeforeReturn;
  // The first failure stops the chain, so Abandon sees its errno. Close is checked too, since some
  // file systems report a failed write only then.
  if (!WriteAll(file.get(), text) || (now && ::fsync(file.get()) != 0) || !file.Close()) return Abandon(temporary);
  if (std::rename(temporary.c_str(), path.c_str()) != 0) return Abandon(temporary);
  // The rename itself reaches the disk with the folder; the new file stands either way.
  if (now) SyncFolderOf(path);
  return true;
}

bool SyncFileAndFolder(const std::string& path) {
  const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  const bool synced = file && ::fsync(file.get()) == 0;
  // The folder sync stands first so that it runs even when the file's own sync failed.
  return SyncFolderOf(path) && synced;
}

}  // namespace orvane
