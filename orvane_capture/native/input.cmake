# The input tracker and the global shortcuts, the display list, the media probes and the shell's
# file dialogs: XInput 2, XKB and RandR over xcb, libavformat and libavcodec.
pkg_check_modules(XCB_INPUT REQUIRED IMPORTED_TARGET xcb xcb-randr xcb-xinput xcb-xkb xcb-keysyms)
pkg_check_modules(XCB_XTEST REQUIRED IMPORTED_TARGET xcb-xtest)

add_library(orvane_capture_input STATIC
  ${ORVANE_CAPTURE_NATIVE_DIR}/input_rules.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/input_tracker.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/hotkey_listener.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/displays.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/media_file_reader.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/leading_silence.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/frame_fingerprint.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/media_probes.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/shell_dialogs.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/platform/x11/xinput_buttons.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/platform/x11/key_grabs.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/platform/x11/x11_resources.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/platform/x11/output_edid.cpp
)
set_target_properties(orvane_capture_input PROPERTIES AUTOMOC OFF)
target_link_libraries(orvane_capture_input PUBLIC orvane_capture_foundation PkgConfig::LIBAV PkgConfig::XCB_INPUT)
# The monitor list and the xcb owners belong to the screen capture's library.
target_link_libraries(orvane_capture_input PUBLIC orvane_capture_video)

orvane_add_test(capture_input_tests LABELS unit
  SOURCES
    ${ORVANE_CAPTURE_NATIVE_DIR}/tests/input_rules_test.cpp
    ${ORVANE_CAPTURE_NATIVE_DIR}/tests/input_tracker_test.cpp
    ${ORVANE_CAPTURE_NATIVE_DIR}/tests/input_dialogs_test.cpp
    ${ORVANE_CAPTURE_NATIVE_DIR}/tests/displays_listing_test.cpp
    ${ORVANE_CAPTURE_NATIVE_DIR}/tests/media_rules_test.cpp
  LIBRARIES orvane_capture_input orvane_engine_core)

# Each suite starts its own X server (Xorg with the dummy driver where monitors are set by hand).
orvane_add_test(capture_input_x11_tests LABELS x11
  SOURCES
    ${ORVANE_CAPTURE_NATIVE_DIR}/tests/input_x11_test.cpp
    ${ORVANE_CAPTURE_NATIVE_DIR}/tests/displays_x11_test.cpp
  LIBRARIES orvane_capture_input PkgConfig::XCB_XTEST)

orvane_add_test(capture_media_tests LABELS media
  SOURCES ${ORVANE_CAPTURE_NATIVE_DIR}/tests/media_probes_test.cpp
  LIBRARIES orvane_capture_input)
