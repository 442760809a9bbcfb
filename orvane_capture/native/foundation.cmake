# Paths and names, the JSON library and the take sidecar, inside orvane_capture_foundation.
target_sources(orvane_capture_foundation PRIVATE
  ${ORVANE_CAPTURE_NATIVE_DIR}/paths.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/json_value.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/json_parser.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/json_file.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/take_metadata.cpp
)

orvane_add_test(capture_foundation_tests LABELS unit
  SOURCES
    ${ORVANE_CAPTURE_NATIVE_DIR}/tests/paths_test.cpp
    ${ORVANE_CAPTURE_NATIVE_DIR}/tests/json_test.cpp
    ${ORVANE_CAPTURE_NATIVE_DIR}/tests/take_metadata_test.cpp
  LIBRARIES orvane_capture_foundation)
