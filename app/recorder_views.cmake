# The recorder screen's views: the take preview card and its trim bar, the capture settings, the
# live readout, the record button, the countdown, the take column, and the screen that composes
# them over the recorder's state. Included by app/CMakeLists.txt after the application library.
add_library(orvane_recorder_views STATIC
  ${CMAKE_CURRENT_LIST_DIR}/trim_bar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/preview_card.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recorder_header_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recorder_gate_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recorder_settings_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recorder_live_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/record_button.cpp
  ${CMAKE_CURRENT_LIST_DIR}/countdown_overlay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recorder_banners.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recorder_take_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recorder_screen.cpp
)
target_link_libraries(orvane_recorder_views PUBLIC
  orvane_app_code orvane_recorder_state orvane_help orvane_export_screen orvane_compte)
target_link_libraries(app PRIVATE orvane_recorder_views)

orvane_add_test(recorder_views_tests OWN_MAIN LABELS gui
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/ui_test_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/trim_bar_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/recorder_views_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/recorder_screen_test.cpp
  LIBRARIES orvane_recorder_views orvane_engine_host Qt6::Test
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
target_compile_definitions(recorder_views_tests PRIVATE ORVANE_SCREENSHOTS_DIR="${CMAKE_BINARY_DIR}/screenshots")
