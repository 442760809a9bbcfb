#pragma once

#include <string>

namespace orvane {

// $XDG_DATA_HOME, else ~/.local/share; "" when neither can be resolved. Not created here.
std::string LocalDataFolder();

// A folder of this user's own under the system's temporary folder, mode 0700, created when
// missing. An entry of that name that is not a folder owned by the user with mode 0700 (for
// instance planted by another user) is refused: the answer is then "".
std::string PrivateTempFolder();

// Creates `folder` and every missing folder above it, the new ones with `mode`, as the desktop
// creates a user's folders; true when `folder` is a folder afterwards.
bool MakeFolders(const std::string& folder, unsigned mode);

// `parent`/Orvane, created when missing together with `parent` and the folders above it;
// "" when `parent` is "" or the folder cannot be had.
std::string ProductFolderIn(const std::string& parent, unsigned parent_mode = 0700);

}  // namespace orvane
