# The export settings screen with its live export estimate and the music screen it opens, the
# recorder's clocks and the recorder's own buttons and sliders. Included by app/CMakeLists.txt after
# the application library exists.
add_library(orvane_export_screen STATIC
  ${CMAKE_CURRENT_LIST_DIR}/recorder_clocks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recorder_widgets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/range_slider.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_page.cpp
  ${CMAKE_CURRENT_LIST_DIR}/live_estimate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/export_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/music_screen.cpp
)
target_link_libraries(orvane_export_screen PUBLIC orvane_app_code)
target_link_libraries(app PRIVATE orvane_export_screen)

orvane_add_test(recorder_clocks_tests LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/recorder_clocks_test.cpp ${CMAKE_CURRENT_LIST_DIR}/recorder_clocks.cpp
  LIBRARIES Qt6::Core)

orvane_add_test(export_screen_tests OWN_MAIN LABELS gui
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/ui_test_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/live_estimate_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/export_screen_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/music_screen_test.cpp
  LIBRARIES orvane_export_screen Qt6::Test
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
target_compile_definitions(export_screen_tests PRIVATE ORVANE_SCREENSHOTS_DIR="${CMAKE_BINARY_DIR}/screenshots")

# A piece of the built-in library chosen on the music screen and exported by the real plugin.
orvane_add_test(music_export_tests OWN_MAIN LABELS media
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ui_test_main.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/music_export_test.cpp
  LIBRARIES orvane_export_screen orvane_capture_plugin orvane_engine_host Qt6::Test
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
target_compile_definitions(music_export_tests PRIVATE ORVANE_BUILD_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(music_export_tests orvane_music)
