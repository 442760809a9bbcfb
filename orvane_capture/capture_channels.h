#pragma once

#include <functional>

#include <engine/binary_messenger.h>
#include <engine/event_channel.h>
#include <engine/texture_registrar.h>

namespace orvane::engine {
struct ApplicationHost;
}

inline constexpr const char* kCaptureChannel = "app.orvane.capture";
inline constexpr const char* kCaptureStateChannel = "app.orvane.capture/state";
inline constexpr const char* kPreviewChannelPrefix = "app.orvane.preview.";

// The engine's channels and textures as the capture client reaches them, for the whole process,
// with the one subscription to the state channel that every OrvaneCapture shares: the plugin
// keeps a single listener, so a second subscription would silence the first. GUI thread only.
class CaptureChannels {
 public:
  using Receiver = orvane::engine::EventStreamClient::Callbacks;

  // The application's entry calls this before it builds any screen. The channels are let go when
  // the host's root view goes, while the engine still stands.
  static void install(orvane::engine::ApplicationHost& host);
  // Tests install a messenger and textures of their own, and uninstall them before they go.
  static void install(orvane::engine::BinaryMessenger* messenger, orvane::engine::TextureLookup* textures);
  // Cancels the shared subscription and forgets the channels; receivers stay registered.
  static void uninstall();

  static orvane::engine::BinaryMessenger* messenger();
  static orvane::engine::TextureLookup* textures();
  // Changes at every install and uninstall: whoever kept a channel or an observer made under an
  // older value must not touch it, since its messenger or textures may be gone.
  static unsigned generation();

  // Every event of the shared subscription goes to every receiver registered at that moment.
  static int addReceiver(Receiver receiver);
  static void removeReceiver(int token);
  // Subscribes once per installed messenger; later calls do nothing, even after the plugin has
  // ended the stream.
  static void listen();
};
