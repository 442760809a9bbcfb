# The recorder screen's state machine with the take review and export, and its two questions.
# Included by app/CMakeLists.txt after the application library exists.
add_library(orvane_recorder_state STATIC
  ${CMAKE_CURRENT_LIST_DIR}/recorder_once.h
  ${CMAKE_CURRENT_LIST_DIR}/recorder_dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recorder_screen_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recorder_take_review.cpp
)
target_link_libraries(orvane_recorder_state PUBLIC orvane_app_code orvane_export_screen)
target_link_libraries(app PRIVATE orvane_recorder_state)

orvane_add_test(recorder_state_tests OWN_MAIN LABELS gui
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/ui_test_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/recorder_screen_state_test.cpp
  LIBRARIES orvane_recorder_state orvane_engine_host Qt6::Test
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
