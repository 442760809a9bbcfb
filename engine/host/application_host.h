#pragma once

#include <string>
#include <vector>

#include <engine/binary_messenger.h>
#include <engine/texture_registrar.h>

class QWidget;

namespace orvane::engine {

// What the engine hands to the application's entry.
struct ApplicationHost {
  BinaryMessenger* messenger = nullptr;  // the application's end of the channels
  TextureLookup* textures = nullptr;
  QWidget* root_view = nullptr;  // fills the window; the application builds its screens inside
  std::vector<std::string> arguments;  // the command line after the program's name, in UTF-8
};

// The exported entry of data/libapp.so. Answers false when the application cannot start.
using ApplicationEntry = bool (*)(ApplicationHost* host);
inline constexpr const char* kApplicationEntryName = "OrvaneApplicationMain";

}  // namespace orvane::engine
