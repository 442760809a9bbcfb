# The recorder header's help menu and the help screen it opens. Included by app/CMakeLists.txt
# after the app library exists.
add_library(orvane_help STATIC
  ${CMAKE_CURRENT_LIST_DIR}/menu_aide.cpp
  ${CMAKE_CURRENT_LIST_DIR}/comment_ca_marche.cpp
)
target_link_libraries(orvane_help PUBLIC orvane_about)
target_link_libraries(app PRIVATE orvane_help)

orvane_add_test(aide_tests OWN_MAIN LABELS gui
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/ui_test_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/aide_test.cpp
  LIBRARIES orvane_help Qt6::Test
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
target_compile_definitions(aide_tests PRIVATE ORVANE_SCREENSHOTS_DIR="${CMAKE_BINARY_DIR}/screenshots")
