/*
 * Opens the plugin's method and event channels and hands the plugin to the engine's registrar.
 * Every method call is answered as not implemented, while the event channel keeps its listener's
 * sink from listen until cancel. The handlers capture this, so the object must stay at one address
 * while its channels can call them.
 */
#include "orvane_capture/native/orvane_capture_plugin.h"

#include "orvane_capture/native/orvane_capture_plugin_c_api.h"

namespace orvane {

OrvaneCapturePlugin::OrvaneCapturePlugin(engine::PluginRegistrar& registrar)
    : registrar_(registrar),
      method_channel_(registrar.messenger(), kCaptureChannel),
      event_channel_(registrar.messenger(), kStateChannel) {
  method_channel_.SetMethodCallHandler(
      [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
        HandleMethodCall(call, std::move(result));
      });
  // A new listener replaces the sink of the one before; returning nullopt reports no error.
  event_channel_.SetStreamHandler({
      .on_listen = [this](const engine::EncodableValue&, std::unique_ptr<engine::EventSink> events)
          -> std::optional<engine::MethodError> {
        event_sink_ = std::move(events);
        return std::nullopt;
      },
      .on_cancel = [this](const engine::EncodableValue&) -> std::optional<engine::MethodError> {
        event_sink_.reset();
        return std::nullopt;
      },
  });
}

OrvaneCapturePlugin::~OrvaneCapturePlugin() = default;

void OrvaneCapturePlugin::HandleMethodCall(const engine::MethodCall&, std::unique_ptr<engine::MethodResult> result) {
  result->NotImplemented();
}

}  // namespace orvane

void OrvaneCapturePluginCApiRegisterWithRegistrar(OrvanePluginRegistrarRef ref) {
  auto* registrar = orvane::engine::PluginRegistrar::FromRef(ref);
  // Without a registrar there is no messenger to open channels on, so nothing is registered.
  if (registrar == nullptr) return;
  registrar->AddPlugin(std::make_unique<orvane::OrvaneCapturePlugin>(*registrar));
}
