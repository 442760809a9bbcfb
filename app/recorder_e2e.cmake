# The recorder screen over the real capture plugin, in the test's own process: a take of the X
# screen of $DISPLAY with the sound server's system sound, reviewed, cut and exported.
# Included by app/CMakeLists.txt after the screens' libraries.
orvane_add_test(recorder_e2e_tests OWN_MAIN LABELS e2e
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ui_test_main.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/recorder_e2e_test.cpp
  LIBRARIES orvane_recorder_views orvane_capture_plugin orvane_engine_host Qt6::Test PkgConfig::XCB)
target_compile_definitions(recorder_e2e_tests PRIVATE ORVANE_TESTS_ON_X_DISPLAY)
