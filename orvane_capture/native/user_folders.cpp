/*
 * Resolves the per-user folders from the environment, accepting only absolute paths from it, and
 * checks the private temporary folder after the attempt to create it, whether it is new or was
 * already there.
 */
#include "orvane_capture/native/user_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace orvane {
namespace {

// Unset and empty variables both come out as "", so callers need one test for the two.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

std::string LocalDataFolder() {
  const std::string data_home = Environment("XDG_DATA_HOME");
  if (!data_home.empty() && data_home.front() == '/') return data_home;
  const std::string home = Environment("HOME");
  if (!home.empty() && home.front() == '/') return home + "/.local/share";
  return {};
}

std::string PrivateTempFolder() {
  std::string base = Environment("TMPDIR");
  if (base.empty() || base.front() != '/') base = "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // With TMPDIR "/var/tmp/" and user id 1000 this is "/var/tmp/orvane-1000".
  const std::string folder = base + "/orvane-" + std::to_string(getuid());
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat info {};
  // lstat does not follow a symbolic link, so a link to a folder fails the S_ISDIR test below;
  // stat would let it pass.
  if (lstat(folder.c_str(), &info) != 0) return {};
  if (!S_ISDIR(info.st_mode) || info.st_uid != getuid() || (info.st_mode & 0777) != 0700) return {};
  return folder;
}

std::string ProductFolderIn(const std::string& parent) {
  if (parent.empty()) return {};
  const std::string folder = parent + "/Orvane";
  mkdir(folder.c_str(), 0755);
  return folder;
}

}  // namespace orvane
