# The accounts' sign-in place: the frame every account form shares, sign-in, forgotten password,
# sign-up with its phone field and country table, and the account confirmation. Included by
# app/CMakeLists.txt after the application library exists.
add_library(orvane_auth STATIC
  ${CMAKE_CURRENT_LIST_DIR}/pays.cpp
  ${CMAKE_CURRENT_LIST_DIR}/auth_field.cpp
  ${CMAKE_CURRENT_LIST_DIR}/auth_button.cpp
  ${CMAKE_CURRENT_LIST_DIR}/auth_pieces.cpp
  ${CMAKE_CURRENT_LIST_DIR}/auth_footer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/auth_shell.cpp
  ${CMAKE_CURRENT_LIST_DIR}/auth_form.cpp
  ${CMAKE_CURRENT_LIST_DIR}/auth_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/auth_oubli.cpp
  ${CMAKE_CURRENT_LIST_DIR}/auth_signup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/auth_country_sheet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/auth_confirmation.cpp
)
target_link_libraries(orvane_auth PUBLIC orvane_app_code orvane_about)
target_link_libraries(app PRIVATE orvane_auth)

orvane_add_test(auth_unit_tests LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/auth_regles_test.cpp
  LIBRARIES orvane_auth)

orvane_add_test(auth_gui_tests OWN_MAIN LABELS gui
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/ui_test_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/auth_pieces_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/auth_captures_test.cpp
  LIBRARIES orvane_auth Qt6::Test
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
target_compile_definitions(auth_gui_tests PRIVATE ORVANE_SCREENSHOTS_DIR="${CMAKE_BINARY_DIR}/screenshots")

# Offscreen widgets against tools/orvane-service, which each fixture starts on a free port. One label
# and one variable: orvane_add_test passes a single value of each (the test main sets offscreen).
orvane_add_test(auth_service_tests OWN_MAIN LABELS service
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/ui_test_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/service_local.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/auth_service_test.cpp
  LIBRARIES orvane_auth Qt6::Test
  ENVIRONMENT ORVANE_SERVICE_PROGRAM=$<TARGET_FILE:orvane-service>)
add_dependencies(auth_service_tests orvane-service)
