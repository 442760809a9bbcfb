#pragma once

#include <engine/plugin_registrar.h>

namespace orvane::runner {

// Registrar names, in the order the plugins are registered.
inline constexpr const char* kAudioPlayerPlugin = "AudioPlayerPluginCApi";
inline constexpr const char* kDropTargetPlugin = "DropTargetPluginCApi";
inline constexpr const char* kCapturePlugin = "OrvaneCapturePluginCApi";
inline constexpr const char* kFileSelectorPlugin = "FileSelectorPluginCApi";
inline constexpr const char* kUrlLauncherPlugin = "UrlLauncherPluginCApi";
inline constexpr const char* kVideoPlayerPlugin = "VideoPlayerPluginCApi";

// Registers the six native plugins. Only the capture plugin is native code here: sound and video
// players, dropped files, file dialogs and links are served by Qt inside the application.
void AttachNativePlugins(engine::PluginRegistry& engine);

}  // namespace orvane::runner
