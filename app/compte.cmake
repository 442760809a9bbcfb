# The account pages: the update checker with its screen and announcement, the account menu of the
# recorder's header and the account screen. Included by app/CMakeLists.txt after the sign-in pages.
add_library(orvane_compte STATIC
  ${CMAKE_CURRENT_LIST_DIR}/compte_pieces.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mise_a_jour_orvane.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mise_a_jour_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ouvrir_montage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/compte_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bouton_compte.cpp
)
target_link_libraries(orvane_compte PUBLIC orvane_app_code orvane_auth orvane_about)
target_link_libraries(app PRIVATE orvane_compte)

orvane_add_test(compte_unit_tests OWN_MAIN LABELS unit
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/ui_test_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/mise_a_jour_test.cpp
  LIBRARIES orvane_compte Qt6::Test
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)

orvane_add_test(compte_gui_tests OWN_MAIN LABELS gui
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/ui_test_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/mise_a_jour_screen_test.cpp
  LIBRARIES orvane_compte Qt6::Test
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
target_compile_definitions(compte_gui_tests PRIVATE ORVANE_SCREENSHOTS_DIR="${CMAKE_BINARY_DIR}/screenshots")

# Against tools/orvane-service, which each fixture starts on a free port.
orvane_add_test(compte_service_tests OWN_MAIN LABELS service
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/ui_test_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/service_local.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/mise_a_jour_service_test.cpp
  LIBRARIES orvane_compte Qt6::Test
  ENVIRONMENT ORVANE_SERVICE_PROGRAM=$<TARGET_FILE:orvane-service>)
add_dependencies(compte_service_tests orvane-service)
target_sources(compte_service_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/compte_service_test.cpp)
target_compile_definitions(compte_service_tests PRIVATE ORVANE_SCREENSHOTS_DIR="${CMAKE_BINARY_DIR}/screenshots")
