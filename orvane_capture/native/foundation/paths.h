#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace orvane {

// True when `path` names an existing entry that is not a folder.
bool FileExists(const std::string& path);

// Bytes free for this user on the volume of the folder that holds `path` (the part before its
// last '/'; the whole path when it has none). 0 when the volume cannot be queried.
uint64_t FreeDiskBytes(const std::string& path);

// Replaces the last extension of the file name ('/' and '\\' both separate folders) by `suffix`;
// appends `suffix` when the file name has no point.
std::string ReplaceExtension(std::string_view path, std::string_view suffix);

// The user's Videos folder (XDG) followed by "/Orvane", created with the folders above it when
// missing; else the private temporary folder's "Orvane". "" when not even that can be had.
std::string DefaultTakesFolder();
// True when the video lies in the private temporary folder, which a restart may empty.
bool TakesInTemporaryFolder(const std::string& video_path);

// A new take name in DefaultTakesFolder(): "<prefix> YYYY-MM-DD hh.mm.ss<extension>", else the
// same with " (2)" up to " (999)" before the extension. The name is reserved by creating the empty
// file exclusively; "" when every name is taken or none can be created.
std::string MakeTakeFileName(std::string_view prefix, std::string_view extension);
std::string MakeTakeFileName(std::string_view prefix, std::string_view extension, const std::tm& local_time);

}  // namespace orvane
