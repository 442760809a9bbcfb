# The about sheet, the round help button and the opener of external addresses. Included by
# app/CMakeLists.txt after the app library exists.

# The maker's pages shown by the about sheet, with their one-line subtitles.
set(ORVANE_SITE_ADRESSE "https://orvane.example" CACHE STRING "Address of the product's web site")
set(ORVANE_SITE_SOUS_TITRE "Présentation, nouveautés et téléchargement" CACHE STRING "Subtitle of the site link")
set(ORVANE_HISTOIRE_ADRESSE "https://orvane.example/histoire" CACHE STRING "Address of the maker's history page")
set(ORVANE_HISTOIRE_SOUS_TITRE "Le studio Orvane et ses débuts" CACHE STRING "Subtitle of the history link: the company and its founding year")
set(ORVANE_BOUTIQUE_ADRESSE "https://orvane.example/boutique" CACHE STRING "Address of the maker's shop")
set(ORVANE_BOUTIQUE_SOUS_TITRE "Nos autres logiciels" CACHE STRING "Subtitle of the shop link")
foreach(adresse ORVANE_SITE_ADRESSE ORVANE_HISTOIRE_ADRESSE ORVANE_BOUTIQUE_ADRESSE)
  if(NOT ${adresse} MATCHES "^https://[^\" ]+$")
    message(FATAL_ERROR "${adresse} must be an https address: ${${adresse}}")
  endif()
endforeach()
foreach(texte ORVANE_SITE_SOUS_TITRE ORVANE_HISTOIRE_SOUS_TITRE ORVANE_BOUTIQUE_SOUS_TITRE)
  if(${texte} MATCHES "[\"\\\\]")
    message(FATAL_ERROR "${texte} may hold no quote or backslash: ${${texte}}")
  endif()
endforeach()

file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/generated_about/app/reglages_a_propos.h CONTENT [[
#pragma once
// Filled in by the build from its settings.
#define ORVANE_SITE_ADRESSE "@ORVANE_SITE_ADRESSE@"
#define ORVANE_SITE_SOUS_TITRE "@ORVANE_SITE_SOUS_TITRE@"
#define ORVANE_HISTOIRE_ADRESSE "@ORVANE_HISTOIRE_ADRESSE@"
#define ORVANE_HISTOIRE_SOUS_TITRE "@ORVANE_HISTOIRE_SOUS_TITRE@"
#define ORVANE_BOUTIQUE_ADRESSE "@ORVANE_BOUTIQUE_ADRESSE@"
#define ORVANE_BOUTIQUE_SOUS_TITRE "@ORVANE_BOUTIQUE_SOUS_TITRE@"
]] @ONLY)

add_library(orvane_about STATIC
  ${CMAKE_CURRENT_LIST_DIR}/a_propos.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bouton_aide.cpp
)
target_include_directories(orvane_about PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated_about)
target_link_libraries(orvane_about PUBLIC orvane_app_code)
target_link_libraries(app PRIVATE orvane_about)

orvane_add_test(a_propos_tests OWN_MAIN LABELS gui
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/ui_test_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/a_propos_test.cpp
  LIBRARIES orvane_about Qt6::Test
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
target_compile_definitions(a_propos_tests PRIVATE ORVANE_SCREENSHOTS_DIR="${CMAKE_BINARY_DIR}/screenshots")
