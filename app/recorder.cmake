# The recorder's export choices, shared by the recorder screen, the export screen and the estimate.
target_sources(orvane_app_code PRIVATE ${CMAKE_CURRENT_LIST_DIR}/export_settings.cpp)

orvane_add_test(export_settings_tests LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/export_settings_test.cpp ${CMAKE_CURRENT_LIST_DIR}/export_settings.cpp
  LIBRARIES orvane_capture_client)

# The built-in music library: the installed manifest and a sound file for each piece.
target_sources(orvane_app_code PRIVATE ${CMAKE_CURRENT_LIST_DIR}/music_library.cpp)
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/music_library.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS ORVANE_ASSET_FOLDER="${ORVANE_ASSET_FOLDER}")

orvane_add_test(music_library_tests OWN_MAIN LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/services_test_main.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/music_library_test.cpp
  LIBRARIES orvane_app_code)
