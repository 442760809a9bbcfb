# Accounts and online services: the web service client, the session and device identity, the
# support contacts. Included by app/CMakeLists.txt once orvane_app_code exists.
find_package(Qt6Keychain REQUIRED)

# The web service's address: an https address (or http on a loopback host) with no path or the path
# /orvane/api. ORVANE_SERVICE_URL in the environment overrides it at run time under the same rule.
set(ORVANE_SERVICE_BASE "https://orvane.example" CACHE STRING "Base address of the Orvane web service")
if(NOT ORVANE_SERVICE_BASE MATCHES "^https://[^/]+(/orvane/api)?/?$"
   AND NOT ORVANE_SERVICE_BASE MATCHES "^http://(127\\.[0-9.]+|localhost|\\[::1\\])(:[0-9]+)?(/orvane/api)?/?$")
  message(FATAL_ERROR "ORVANE_SERVICE_BASE must be an https address, or an http one on a loopback host: "
                      "${ORVANE_SERVICE_BASE}")
endif()
# The support contacts the application starts from, before the service sends its own.
set(ORVANE_SUPPORT_WHATSAPP "243970000000" CACHE STRING "Support chat number, digits only, country code first")
set(ORVANE_SUPPORT_WHATSAPP_LISIBLE "+243 970 000 000" CACHE STRING "Support chat number as shown")
set(ORVANE_SUPPORT_EMAIL "support@orvane.example" CACHE STRING "Support e-mail address")

file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/generated/app/reglages_services.h CONTENT [[
#pragma once
// Filled in by the build from its settings.
#define ORVANE_SERVICE_BASE "@ORVANE_SERVICE_BASE@"
#define ORVANE_SUPPORT_WHATSAPP "@ORVANE_SUPPORT_WHATSAPP@"
#define ORVANE_SUPPORT_WHATSAPP_LISIBLE "@ORVANE_SUPPORT_WHATSAPP_LISIBLE@"
#define ORVANE_SUPPORT_EMAIL "@ORVANE_SUPPORT_EMAIL@"
]] @ONLY)

target_sources(orvane_app_code PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/api_orvane.cpp
  ${CMAKE_CURRENT_LIST_DIR}/machine_orvane.cpp
  ${CMAKE_CURRENT_LIST_DIR}/compte_orvane.cpp
  ${CMAKE_CURRENT_LIST_DIR}/coffre_jeton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_orvane.cpp
  ${CMAKE_CURRENT_LIST_DIR}/contacts_orvane.cpp
  ${CMAKE_CURRENT_LIST_DIR}/travaux_en_cours.cpp
)
target_include_directories(orvane_app_code PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
target_link_libraries(orvane_app_code PUBLIC Qt6::Network QCoro6::Network qt6keychain)

set(ORVANE_SERVICES_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/services_test_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/service_local.cpp
)

orvane_add_test(services_unit_tests OWN_MAIN LABELS unit
  SOURCES ${ORVANE_SERVICES_TEST_SOURCES}
          ${CMAKE_CURRENT_LIST_DIR}/tests/api_orvane_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/session_orvane_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/contacts_orvane_test.cpp
  LIBRARIES orvane_app_code)

# Against tools/orvane-service, which each fixture starts on a free port.
orvane_add_test(services_service_tests OWN_MAIN LABELS service
  SOURCES ${ORVANE_SERVICES_TEST_SOURCES}
          ${CMAKE_CURRENT_LIST_DIR}/tests/api_orvane_service_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/session_orvane_service_test.cpp
  LIBRARIES orvane_app_code
  ENVIRONMENT ORVANE_SERVICE_PROGRAM=$<TARGET_FILE:orvane-service>)
add_dependencies(services_service_tests orvane-service)

# Needs a D-Bus session with an unlocked Secret Service keyring (scripts/test starts one).
orvane_add_test(services_keyring_tests OWN_MAIN LABELS keyring
  SOURCES ${ORVANE_SERVICES_TEST_SOURCES}
          ${CMAKE_CURRENT_LIST_DIR}/tests/session_orvane_keyring_test.cpp
  LIBRARIES orvane_app_code
  ENVIRONMENT ORVANE_SERVICE_PROGRAM=$<TARGET_FILE:orvane-service>)
add_dependencies(services_keyring_tests orvane-service)
