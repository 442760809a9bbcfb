# Sound: the source list and its descriptions, the take's sound capture, microphone consent and
# the device watcher, over libpulse.
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)

add_library(orvane_capture_audio STATIC
  ${ORVANE_CAPTURE_NATIVE_DIR}/platform/pulse/pulse_connection.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/platform/pulse/pulse_queries.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/audio_endpoint_description.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/audio_source_list.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/audio_samples.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/audio_capture.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/audio_device_watcher.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/microphone_consent.cpp
)
set_target_properties(orvane_capture_audio PROPERTIES AUTOMOC OFF)
target_link_libraries(orvane_capture_audio PUBLIC orvane_capture_foundation orvane_engine_core PkgConfig::PULSE)

orvane_add_test(capture_audio_tests LABELS unit
  SOURCES
    ${ORVANE_CAPTURE_NATIVE_DIR}/tests/audio_description_test.cpp
    ${ORVANE_CAPTURE_NATIVE_DIR}/tests/audio_samples_test.cpp
    ${ORVANE_CAPTURE_NATIVE_DIR}/tests/audio_no_server_test.cpp
  LIBRARIES orvane_capture_audio)

orvane_add_test(capture_audio_server_tests LABELS audio
  SOURCES ${ORVANE_CAPTURE_NATIVE_DIR}/tests/audio_server_test.cpp
  LIBRARIES orvane_capture_audio)
