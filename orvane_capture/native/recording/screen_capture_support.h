#pragma once

namespace orvane {

// Screen capture needs an X11 session: true when the X server of $DISPLAY answers, which is then
// not asked again for that display. Any thread.
bool ScreenCaptureSupported();

}  // namespace orvane
