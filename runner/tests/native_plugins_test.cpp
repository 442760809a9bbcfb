/*
 * Attaches the plugins to a headless host, then checks the recorded names and sends one real call
 * through the capture channel.
 */
#include <gtest/gtest.h>

#include <engine/method_channel.h>
#include <engine/testing/headless_host.h>
#include <runner/native_plugins.h>

namespace orvane::runner {
namespace {

TEST(NativePlugins, AreRegisteredInTheirOrderUnderTheirNames) {
  engine::testing::HeadlessHost host;
  AttachNativePlugins(host.registrars);
  EXPECT_EQ(host.registrars.names(),
            (std::vector<std::string>{"AudioPlayerPluginCApi", "DropTargetPluginCApi", "OrvaneCapturePluginCApi",
                                      "FileSelectorPluginCApi", "UrlLauncherPluginCApi", "VideoPlayerPluginCApi"}));

  // The capture plugin is live on its channel.
  engine::MethodChannel capture(host.app(), "app.orvane.capture");
  // Empty until the reply callback runs, so it is asserted before being dereferenced.
  std::optional<engine::MethodResponse> answer;
  capture.InvokeMethod("hasPermission", {}, [&](engine::MethodResponse r) { answer = std::move(r); });
  host.RunUntilIdle();
  ASSERT_TRUE(answer);
  // Any kind but dropped passes: the call must reach a handler, whatever it says about the
  // permission.
  EXPECT_NE(answer->kind(), engine::MethodResponse::Kind::dropped);
}

}  // namespace
}  // namespace orvane::runner
