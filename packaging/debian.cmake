# The Debian package (`cpack -G DEB` in a build folder): ulmio_<version>_<arch>.deb with
# everything `cmake --install` lays out under /usr, its documentation and man page. Depends are
# computed from the binaries (dpkg-shlibdeps) plus what brixel runs on: Node.js 20 or newer
# (playwright-core needs it) and Debian's Chromium, which brixel finds at /usr/bin/chromium.
set(ULMIO_PACKAGE_MAINTAINER "Ulmio developers <packages@ulmio.invalid>"
    CACHE STRING "Maintainer field of the Debian package")

# Documentation Debian asks of every package: copyright, changelog and a man page, compressed
# without time stamps so that two builds give the same files.
set(doc_dir share/doc/ulmio)
set(changelog_gz ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
configure_file(debian/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)
configure_file(ulmio-app.1.in ${CMAKE_CURRENT_BINARY_DIR}/ulmio-app.1 @ONLY)
set(man_gz ${CMAKE_CURRENT_BINARY_DIR}/ulmio-app.1.gz)
foreach(pair "${CMAKE_CURRENT_BINARY_DIR}/changelog;${changelog_gz}"
             "${CMAKE_CURRENT_BINARY_DIR}/ulmio-app.1;${man_gz}")
  list(GET pair 0 plain)
  list(GET pair 1 packed)
  add_custom_command(OUTPUT ${packed}
    COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" sh ${plain} ${packed}
    DEPENDS ${plain} VERBATIM)
endforeach()
add_custom_target(ulmio_docs ALL DEPENDS ${changelog_gz} ${man_gz})
install(FILES debian/copyright ${changelog_gz} DESTINATION ${doc_dir})
install(FILES ${man_gz} DESTINATION share/man/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ulmio)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${ULMIO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop AI assistant")
# Debian's description lines stay under 80 columns; CPack indents each one.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Ulmio is a personal AI assistant for the desktop. The user chats with the"
  "assistant, which can read and write files in folders the user grants, open"
  "and quit applications, type text, drive a web browser and operate other"
  "applications through the accessibility interface; risky actions wait for"
  "the user's approval. Beside the chat it offers notes, a task board, a health"
  "log, a finance log and a floating companion."
  "."
  "Desktop control needs an X11 session (or XWayland for X11 applications).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ULMIO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "chromium, nodejs (>= 20)")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Packages land in the build folder's packages/ (cpack -B overrides).
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
include(CPack)
