# Compiled-in configuration. Every setting is a cache variable turned into <ulmio/settings.h>.
# Release values are placeholders that a packager sets; the dev and test presets point at the
# local development service (devservice/) and trust its certificate.
set(ULMIO_IDENTIFIER "app.ulmio.desktop" CACHE STRING "Application identifier (names the data directory)")
set(ULMIO_SERVICE_BASE_URL "https://api.ulmio.invalid" CACHE STRING "Assistant service base URL")
set(ULMIO_UPDATE_MANIFEST_URL "https://updates.ulmio.invalid/latest.json" CACHE STRING "Update manifest URL")
set(ULMIO_UPDATE_DOWNLOAD_DOMAIN "updates.ulmio.invalid" CACHE STRING "Allowed download domain of updates")
set(ULMIO_PUBLISHABLE_KEY "pk_live_dWxtaW8uaW52YWxpZCQ=" CACHE STRING "Authentication service publishable key")
set(ULMIO_AUTH_FRONTEND_ORIGIN "https://clerk.ulmio.invalid" CACHE STRING "Authentication service frontend origin")
set(ULMIO_DEV_SERVER_PORT "1420" CACHE STRING "Port of the web UI development server")
# Test-only settings.
set(ULMIO_EXTRA_TRUSTED_CA "" CACHE STRING "Extra certificate file trusted by the native HTTP client and, for the service hosts, the web view (dev and test builds)")
option(ULMIO_WEBDRIVER_AUTOMATION "Allow WebKit WebDriver to drive the app window (test builds only)" OFF)

if(ULMIO_WEBDRIVER_AUTOMATION)
  set(ULMIO_WEBDRIVER_AUTOMATION_VALUE true)
else()
  set(ULMIO_WEBDRIVER_AUTOMATION_VALUE false)
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/settings.h.in ${CMAKE_BINARY_DIR}/generated/ulmio/settings.h @ONLY)
add_library(ulmio_settings INTERFACE)
target_include_directories(ulmio_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
