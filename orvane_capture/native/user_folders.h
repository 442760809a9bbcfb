#pragma once

#include <string>

namespace orvane {

// $XDG_DATA_HOME, else ~/.local/share; "" when neither can be resolved.
std::string LocalDataFolder();

// A folder of this user's own under the system's temporary folder, mode 0700, created when
// missing. An entry of that name that is not a folder owned by the user with mode 0700 (for
// instance planted by another user) is refused: the answer is then "".
std::string PrivateTempFolder();

// `parent`/Orvane, created when missing (a failure is left to the caller's next write);
// "" when `parent` is "".
std::string ProductFolderIn(const std::string& parent);

}  // namespace orvane
