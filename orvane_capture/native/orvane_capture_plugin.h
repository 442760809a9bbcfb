#pragma once

#include <memory>

#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "engine/plugin_registrar.h"

namespace orvane {

inline constexpr const char* kCaptureChannel = "app.orvane.capture";
inline constexpr const char* kStateChannel = "app.orvane.capture/state";

// The capture plugin's host object: it opens the capture channels on the registrar's messenger.
class OrvaneCapturePlugin final : public engine::Plugin {
 public:
  explicit OrvaneCapturePlugin(engine::PluginRegistrar& registrar);
  ~OrvaneCapturePlugin() override;

 private:
  void HandleMethodCall(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result);

  engine::PluginRegistrar& registrar_;
  engine::MethodChannel method_channel_;
  engine::EventChannel event_channel_;
  std::unique_ptr<engine::EventSink> event_sink_;
};

}  // namespace orvane
