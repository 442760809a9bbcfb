/*
 * Registers the plugin through its C entry point, as an application would, and talks to it only by
 * channel names. It checks that both channels answer, then clears the registrars and checks that
 * the plugin has gone with them.
 */
#include <gtest/gtest.h>

#include <engine/event_channel.h>
#include <engine/method_channel.h>
#include <engine/testing/headless_host.h>
#include <orvane_capture/native/host/orvane_capture_plugin_c_api.h>

namespace orvane {
namespace {

TEST(CapturePluginRegistration, OpensBothChannelsAndIsOwnedByItsRegistrar) {
  engine::testing::HeadlessHost host;
  OrvaneCapturePluginCApiRegisterWithRegistrar(host.registrars.RegistrarForPlugin("OrvaneCapturePluginCApi").ref());

  engine::MethodChannel capture(host.app(), "app.orvane.capture");
  std::optional<engine::MethodResponse> answer;
  capture.InvokeMethod("retakeShortcut", {}, [&](engine::MethodResponse r) { answer = std::move(r); });
  engine::EventStreamClient state(host.app(), "app.orvane.capture/state");
  std::optional<engine::MethodResponse> listened;
  state.Listen({}, {}, [&](engine::MethodResponse r) { listened = std::move(r); });
  host.RunUntilIdle();
  // Both callbacks must have run in the one drain before their responses are read.
  ASSERT_TRUE(answer && listened);
  EXPECT_EQ(answer->value(), engine::EncodableValue("Ctrl+Alt+R"));
  EXPECT_EQ(listened->kind(), engine::MethodResponse::Kind::success);

  // Once the registrar lets the plugin go, nobody serves the channel.
  host.registrars.Clear();
  // The variable still holds the earlier success, so only a new response can turn its kind into
  // notImplemented.
  capture.InvokeMethod("retakeShortcut", {}, [&](engine::MethodResponse r) { answer = std::move(r); });
  host.RunUntilIdle();
  EXPECT_EQ(answer->kind(), engine::MethodResponse::Kind::notImplemented);
}

}  // namespace
}  // namespace orvane
