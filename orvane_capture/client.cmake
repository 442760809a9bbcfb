# The capture plugin's client, compiled into the application (included by app/CMakeLists.txt).
# An object library of its own, so its tests build without the rest of the application.
set(ORVANE_CAPTURE_CLIENT ${CMAKE_SOURCE_DIR}/orvane_capture)
add_library(orvane_capture_client OBJECT
  ${ORVANE_CAPTURE_CLIENT}/capture_channels.cpp
  ${ORVANE_CAPTURE_CLIENT}/capture_choices.cpp
  ${ORVANE_CAPTURE_CLIENT}/capture_error.cpp
  ${ORVANE_CAPTURE_CLIENT}/capture_types.cpp
  ${ORVANE_CAPTURE_CLIENT}/channel_values.cpp
  ${ORVANE_CAPTURE_CLIENT}/method_call_task.cpp
  ${ORVANE_CAPTURE_CLIENT}/orvane_capture.cpp
  ${ORVANE_CAPTURE_CLIENT}/preview_controller.cpp
  ${ORVANE_CAPTURE_CLIENT}/orvane_preview.cpp
)
target_link_libraries(orvane_capture_client PUBLIC Qt6::Widgets QCoro6::Core orvane_engine_core)
target_sources(orvane_app_code PRIVATE $<TARGET_OBJECTS:orvane_capture_client>)

orvane_add_test(capture_client_tests OWN_MAIN LABELS unit
  SOURCES
    ${ORVANE_CAPTURE_CLIENT}/tests/test_main.cpp
    ${ORVANE_CAPTURE_CLIENT}/tests/capture_types_test.cpp
    ${ORVANE_CAPTURE_CLIENT}/tests/orvane_capture_test.cpp
    ${ORVANE_CAPTURE_CLIENT}/tests/preview_controller_test.cpp
    ${ORVANE_CAPTURE_CLIENT}/tests/orvane_preview_test.cpp
  LIBRARIES orvane_capture_client orvane_engine_host Qt6::Test
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
