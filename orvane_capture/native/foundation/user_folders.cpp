/*
 * Resolves and creates the folders for the user's data and temporary files. Paths from the
 * environment count only when absolute, and "" stands for a folder that cannot be had.
 * ProductFolderIn builds on MakeFolders, which works from the top level down; PrivateTempFolder
 * makes its one level itself.
 */
#include "user_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace orvane {
namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

std::string LocalDataFolder() {
  const std::string data_home = Environment("XDG_DATA_HOME");
  if (!data_home.empty() && data_home.front() == '/') return data_home;
  const std::string home = Environment("HOME");
  struct stat info {};
  // The folders under a home folder are made when missing; the home folder itself is not.
  if (!home.empty() && home.front() == '/' && stat(home.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    return home + "/.local/share";
  }
  return {};
}

std::string PrivateTempFolder() {
  std::string base = Environment("TMPDIR");
  if (base.empty() || base.front() != '/') base = "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string folder = base + "/orvane-" + std::to_string(getuid());
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat info {};
  // lstat does not follow a symbolic link, so a link of that name fails the folder test below even
  // when it points to a folder.
  if (lstat(folder.c_str(), &info) != 0) return {};
  if (!S_ISDIR(info.st_mode) || info.st_uid != getuid() || (info.st_mode & 0777) != 0700) return {};
  return folder;
}

bool MakeFolders(const std::string& folder, unsigned mode) {
  if (folder.empty() || folder.front() != '/') return false;
  // For "/a/b" the levels are "/a" and then, with `end` at npos, the whole path.
  for (size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    const std::string level = folder.substr(0, end);
    if (mkdir(level.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return false;
    if (end == std::string::npos) break;
  }
  struct stat info {};
  // EEXIST is also what a plain file gives, hence this last look.
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string ProductFolderIn(const std::string& parent, unsigned parent_mode) {
  if (parent.empty() || !MakeFolders(parent, parent_mode)) return {};
  const std::string folder = parent + "/Orvane";
  return MakeFolders(folder, 0755) ? folder : std::string();
}

}  // namespace orvane
