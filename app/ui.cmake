# The application's start-up, root and theme, the product mark, the settings-panel controls and the
# pieces every screen shares (navigator, fonts, icons, number formats). Included by
# app/CMakeLists.txt once orvane_app_code exists.

# The mark alone, with Qt Gui only: the program makes its window icon from it.
add_library(orvane_mark_painter STATIC ${CMAKE_CURRENT_LIST_DIR}/mark_painter.cpp)
target_link_libraries(orvane_mark_painter PUBLIC Qt6::Gui)

set(ORVANE_UI_CONTROLES
  panel_colours animated_fraction themed_text panel section_title setting_row toggle_switch switch_row choice_button
  flow_layout segmented chip_choice snapped_slider labelled_slider hint stat round_icon_button clear_scroll_area double_click_guard popup_placement)
list(TRANSFORM ORVANE_UI_CONTROLES PREPEND ${CMAKE_CURRENT_LIST_DIR}/controles/)
list(TRANSFORM ORVANE_UI_CONTROLES APPEND .cpp)

target_sources(orvane_app_code PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/theme_orvane.cpp
  ${CMAKE_CURRENT_LIST_DIR}/orvane_mark.cpp
  ${CMAKE_CURRENT_LIST_DIR}/navigateur.cpp
  ${CMAKE_CURRENT_LIST_DIR}/icones.cpp
  ${CMAKE_CURRENT_LIST_DIR}/polices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/format_nombres.cpp
  ${CMAKE_CURRENT_LIST_DIR}/orvane_app.cpp
  ${CMAKE_CURRENT_LIST_DIR}/demarrage.cpp
  ${ORVANE_UI_CONTROLES}
)
# orvane_engine_host for the desktop's colour scheme.
target_link_libraries(orvane_app_code PUBLIC orvane_mark_painter orvane_engine_host)

orvane_add_test(ui_tests OWN_MAIN LABELS gui
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/ui_test_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/theme_orvane_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/orvane_app_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/navigateur_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/orvane_mark_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/controles_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/polices_icones_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/captures_test.cpp
  LIBRARIES orvane_app_code Qt6::Test
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
target_compile_definitions(ui_tests PRIVATE ORVANE_SCREENSHOTS_DIR="${CMAKE_BINARY_DIR}/screenshots")

orvane_add_test(format_nombres_tests LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/format_nombres_test.cpp
  LIBRARIES Qt6::Core)
target_sources(format_nombres_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/format_nombres.cpp)
