/*
 * Builds time-stamped log lines, echoes them to standard output and appends them to a file.
 * LogHresultOnce drops repeats, AppendHresult adds the code and its description, and both end in
 * DiagnosticsLog, which writes under one lock. The file is opened anew for each line, and a
 * failure to open or write it is not reported to the caller.
 */
#include "diagnostics_log.h"

#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <libavutil/error.h>
}

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <set>

#include "unique_fd.h"
#include "user_folders.h"

namespace orvane {
namespace {

// A static inside a function is built on first use, so logging also works from static
// initialisers.
std::mutex& LogLock() {
  static std::mutex lock;
  return lock;
}

// One write may take fewer bytes than asked, so the loop carries on from where it stopped.
void WriteAll(int fd, const std::string& bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) return;
    written += static_cast<size_t>(n);
  }
}

// Empty for code 0 or when no text is found; AppendHresult then logs the hex number alone.
std::string Describe(int32_t code) {
  if (code == 0) return {};
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  // libav's codes are negative; plain errno values are described as their negation.
  if (av_strerror(code < 0 ? code : AVERROR(code), text, sizeof text) != 0) return {};
  return text;
}

}  // namespace

std::string FormatDiagnosticsLine(std::string_view message, int64_t unix_milliseconds) {
  const time_t seconds = static_cast<time_t>(unix_milliseconds / 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  char stamp[32];
  // The stamp is in local time, and the remainder gives the milliseconds: 5123 is second 5 and
  // .123.
  std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u.%03u", unsigned(local.tm_year + 1900),
                unsigned(local.tm_mon + 1), unsigned(local.tm_mday), unsigned(local.tm_hour), unsigned(local.tm_min),
                unsigned(local.tm_sec), unsigned(unix_milliseconds % 1000));
  std::string line(stamp);
  line += "  ";
  line += message;
  line += "\r\n";
  return line;
}

std::string DiagnosticsLogPath() {
  std::string folder = ProductFolderIn(LocalDataFolder());
  if (folder.empty()) folder = ProductFolderIn(PrivateTempFolder());
  return folder.empty() ? std::string() : folder + "/diagnostics.log";
}

bool DiagnosticsExist() {
  const std::string path = DiagnosticsLogPath();
  return !path.empty() && ::access(path.c_str(), F_OK) == 0;
}

void DiagnosticsLog(std::string_view message) {
  // Taken before the clock is read, so lines are written in the order of their stamps unless the
  // system clock is set back.
  std::lock_guard lock(LogLock());
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const std::string line =
      FormatDiagnosticsLine(message, std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
  const std::string echo = "[orvane] " + line;
  std::fwrite(echo.data(), 1, echo.size(), stdout);
  std::fflush(stdout);

  const std::string path = DiagnosticsLogPath();
  if (path.empty()) return;
  // O_APPEND puts each write at the file's current end, even if another process has added to it.
  const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
  if (fd) WriteAll(fd.get(), line);
}

void AppendHresult(std::string_view message, int32_t code) {
  char hex[16];
  // The cast shows a negative code as its 32-bit pattern: -2 becomes 0xFFFFFFFE.
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<uint32_t>(code));
  std::string text(message);
  text += ": ";
  text += hex;
  const std::string description = Describe(code);
  if (!description.empty()) text += " — " + description;
  DiagnosticsLog(text);
}

void LogHresultOnce(std::string_view message, int32_t code) {
  static std::mutex once_lock;
  static std::set<std::string, std::less<>> logged;
  // A lock of its own, because AppendHresult takes LogLock while this one is held and a std::mutex
  // cannot be locked twice by one thread.
  std::lock_guard lock(once_lock);
  // The message alone is the key, so a different code under the same message is not logged.
  if (!logged.emplace(message).second) return;
  AppendHresult(message, code);
}

}  // namespace orvane
