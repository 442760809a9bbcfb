#include "paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "diagnostics_log.h"
#include "user_folders.h"

namespace orvane {
namespace {

constexpr int kLastTakeNumber = 999;

std::string AbsoluteEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return {};
  return value;
}

// The value of the XDG_VIDEOS_DIR line of user-dirs.dirs, read the way xdg-user-dirs writes it:
// XDG_VIDEOS_DIR="$HOME/Videos" or an absolute path in double quotes. The last such line wins.
std::string VideosFolderFromUserDirs(const std::string& home) {
  std::string config = AbsoluteEnvironment("XDG_CONFIG_HOME");
  if (config.empty()) {
    if (home.empty()) return {};
    config = home + "/.config";
  }
  std::ifstream file(config + "/user-dirs.dirs");
  std::string found;
  for (std::string line; std::getline(file, line);) {
    std::string_view rest(line);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    constexpr std::string_view kKey = "XDG_VIDEOS_DIR";
    if (!rest.starts_with(kKey)) continue;
    rest.remove_prefix(kKey.size());
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    if (!rest.starts_with("=")) continue;
    rest.remove_prefix(1);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    if (!rest.starts_with("\"")) continue;
    rest.remove_prefix(1);
    const size_t close = rest.rfind('"');
    if (close == std::string_view::npos) continue;
    rest = rest.substr(0, close);
    std::string value;
    if (rest == "$HOME" || rest.starts_with("$HOME/")) {
      if (home.empty()) continue;
      value = home + std::string(rest.substr(5));
    } else if (rest.starts_with("/")) {
      value = std::string(rest);
    } else {
      continue;
    }
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    found = value;
  }
  return found;
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The Videos folder the user's settings name; "" without a home folder to put it in.
std::string UserVideosFolder() {
  const std::string home = AbsoluteEnvironment("HOME");
  std::string videos = AbsoluteEnvironment("XDG_VIDEOS_DIR");
  if (videos.empty()) videos = VideosFolderFromUserDirs(home);
  if (videos.empty() && !home.empty() && IsFolder(home)) videos = home + "/Videos";
  return videos;
}

std::string TakeStamp(const std::tm& local) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u.%02u.%02u", unsigned(local.tm_year + 1900),
                unsigned(local.tm_mon + 1), unsigned(local.tm_mday), unsigned(local.tm_hour), unsigned(local.tm_min),
                unsigned(local.tm_sec));
  return stamp;
}

}  // namespace

bool FileExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

uint64_t FreeDiskBytes(const std::string& path) {
  const size_t separator = path.rfind('/');
  // The folder of "/take.mp4" is the root.
  const std::string folder = separator == std::string::npos ? path
                             : separator == 0              ? std::string("/")
                                                           : path.substr(0, separator);
  struct statvfs volume {};
  if (statvfs(folder.c_str(), &volume) != 0) return 0;
  return static_cast<uint64_t>(volume.f_bavail) * static_cast<uint64_t>(volume.f_frsize);
}

std::string ReplaceExtension(std::string_view path, std::string_view suffix) {
  const size_t separator = path.find_last_of("/\\");
  const size_t point = path.rfind('.');
  std::string result;
  if (point != std::string_view::npos && (separator == std::string_view::npos || point > separator)) {
    result = path.substr(0, point);
  } else {
    result = path;
  }
  result += suffix;
  return result;
}

std::string DefaultTakesFolder() {
  // A Videos folder that is missing is made as the desktop makes it; the temporary folder, which a
  // restart may empty, is only for when that fails.
  const std::string folder = ProductFolderIn(UserVideosFolder(), 0755);
  return !folder.empty() ? folder : ProductFolderIn(PrivateTempFolder());
}

bool TakesInTemporaryFolder(const std::string& video_path) {
  const std::string temporary = PrivateTempFolder();
  return !temporary.empty() && video_path.rfind(temporary + "/", 0) == 0;
}

std::string MakeTakeFileName(std::string_view prefix, std::string_view extension) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return MakeTakeFileName(prefix, extension, local);
}

std::string MakeTakeFileName(std::string_view prefix, std::string_view extension, const std::tm& local_time) {
  const std::string folder = DefaultTakesFolder();
  if (folder.empty()) {
    DiagnosticsLog("capture: no folder for takes");
    return {};
  }
  const std::string stem = folder + "/" + std::string(prefix) + " " + TakeStamp(local_time);
  for (int number = 1; number <= kLastTakeNumber; ++number) {
    std::string candidate = stem;
    if (number > 1) candidate += " (" + std::to_string(number) + ")";
    candidate += extension;
    // Creating the file exclusively reserves the name against a take started at the same time.
    // An entry of any kind (a folder too) makes the name unusable, so it counts as taken here.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    if (errno != EEXIST) {
      AppendHresult("capture: take name not reserved", errno);
      return {};
    }
  }
  DiagnosticsLog("capture: every take name is taken");
  return {};
}

}  // namespace orvane
