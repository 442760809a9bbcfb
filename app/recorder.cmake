# The recorder's export choices, shared by the recorder screen, the export screen and the estimate.
target_sources(orvane_app_code PRIVATE ${CMAKE_CURRENT_LIST_DIR}/export_settings.cpp)

orvane_add_test(export_settings_tests LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/export_settings_test.cpp ${CMAKE_CURRENT_LIST_DIR}/export_settings.cpp
  LIBRARIES orvane_capture_client)
