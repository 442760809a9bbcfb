# The export settings screen, its live export estimate and the recorder's clocks. Included by
# app/CMakeLists.txt after the application library exists.
add_library(orvane_export_screen STATIC
  ${CMAKE_CURRENT_LIST_DIR}/recorder_clocks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/live_estimate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/export_screen.cpp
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
  LIBRARIES orvane_export_screen Qt6::Test
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
target_compile_definitions(export_screen_tests PRIVATE ORVANE_SCREENSHOTS_DIR="${CMAKE_BINARY_DIR}/screenshots")
