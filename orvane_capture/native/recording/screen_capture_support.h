#pragma once

namespace orvane {

// Screen capture needs an X11 session: true when the X server of $DISPLAY answers.
bool ScreenCaptureSupported();

}  // namespace orvane
