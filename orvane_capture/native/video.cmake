# Screen capture of an X11 monitor, colour conversion, and the encoder settings of takes and exports.
pkg_check_modules(XCB_CAPTURE REQUIRED IMPORTED_TARGET xcb-shm xcb-randr xcb-xfixes xcb-damage)

add_library(orvane_capture_video STATIC
  ${ORVANE_CAPTURE_NATIVE_DIR}/gpu_device.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/media_types.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/video_converter.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/screen_capture_session.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/platform/x11/xcb_handles.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/platform/x11/monitors.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/platform/x11/shm_grabber.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/platform/x11/cursor_overlay.cpp
)
set_target_properties(orvane_capture_video PROPERTIES AUTOMOC OFF)
target_include_directories(orvane_capture_video PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(orvane_capture_video PUBLIC orvane_capture_foundation PkgConfig::LIBAV PkgConfig::XCB
  PkgConfig::XCB_CAPTURE)

orvane_add_test(capture_video_tests LABELS unit
  SOURCES
    ${ORVANE_CAPTURE_NATIVE_DIR}/tests/video_media_types_test.cpp
    ${ORVANE_CAPTURE_NATIVE_DIR}/tests/video_converter_test.cpp
  LIBRARIES orvane_capture_video)

# Each case starts its own X server (Xvfb, or Xorg with the dummy driver for monitors that change).
orvane_add_test(capture_video_x11_tests LABELS x11
  SOURCES
    ${ORVANE_CAPTURE_NATIVE_DIR}/tests/video_capture_session_test.cpp
    ${ORVANE_CAPTURE_NATIVE_DIR}/tests/video_capture_monitors_test.cpp
  LIBRARIES orvane_capture_video)
