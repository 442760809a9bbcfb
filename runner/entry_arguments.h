#pragma once

#include <string>
#include <vector>

namespace orvane::runner {

// Every argument after the program's name; one that is not valid UTF-8 becomes "".
std::vector<std::string> EntryArguments(int argc, const char* const* argv);

}  // namespace orvane::runner
