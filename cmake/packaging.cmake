# Installing the tool and packaging it with CPack: a .deb on Linux, a .zip of
# the Windows build. `cmake --install` puts the tool, its manual page and its
# documents under any CMAKE_INSTALL_PREFIX; the .deb adds the copyright file
# and changelog that Debian requires.
include(GNUInstallDirs)

set(MZPROBE_CONTACT_ADDRESS "mzprobe@example.org" CACHE STRING
    "The address the packages name for their maintainer")

set(CPACK_PACKAGE_NAME mzprobe)
set(CPACK_PACKAGE_VENDOR "the mzprobe developers")
set(CPACK_PACKAGE_CONTACT "the mzprobe developers <${MZPROBE_CONTACT_ADDRESS}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "check DOS MZ executables and cut padded ones back")
set(CPACK_PACKAGE_DESCRIPTION
    "mzprobe examines one DOS executable in the MZ format and says, in a few\n"
    "console lines, whether it is valid: its size, the MZ signature, the length\n"
    "its header declares against its real length, and the header checksum. It\n"
    "recognises EXEPACK-packed files and 16-bit Windows programs.\n"
    "\n"
    "When a file transfer such as XMODEM has padded a good program past the\n"
    "length its header declares, mzprobe offers to cut it back, asking for one\n"
    "key from the controlling terminal.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  # The zip holds the program and its documents side by side.
  install(TARGETS mzprobe RUNTIME DESTINATION . COMPONENT tool)
  install(FILES README.md LICENSE DESTINATION . COMPONENT tool)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x64)
  include(CPack)
  return()
endif()

# Debian wants manual pages and changelogs compressed at the highest level,
# without a time stamp, so that the same sources give the same package.
function(mzprobe_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "gzip -9n <\"$0\" >\"$1\"" ${source} ${output}
    DEPENDS ${source}
    VERBATIM)
endfunction()

mzprobe_gzip(${CMAKE_CURRENT_SOURCE_DIR}/doc/mzprobe.1 ${CMAKE_CURRENT_BINARY_DIR}/mzprobe.1.gz)
configure_file(packaging/debian/changelog ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog @ONLY)
configure_file(packaging/debian/copyright ${CMAKE_CURRENT_BINARY_DIR}/debian/copyright @ONLY)
mzprobe_gzip(${CMAKE_CURRENT_BINARY_DIR}/debian/changelog
             ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz)
add_custom_target(installed_documents ALL
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/mzprobe.1.gz ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz)

install(TARGETS mzprobe RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/mzprobe.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tool)
# Only the package carries these: a plain install has the licence, and no
# Debian changelog or lintian's word on the static binary.
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/debian/copyright
              ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES packaging/debian/lintian-overrides RENAME mzprobe
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides COMPONENT debian EXCLUDE_FROM_ALL)

# The package declares no dependencies, so only a static build is packaged.
if(NOT MZPROBE_STATIC OR NOT MZPROBE_LINKS_STATICALLY OR MZPROBE_SANITIZE)
  return()
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tool debian)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
execute_process(COMMAND dpkg --print-architecture
  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Where the package tests find it.
set(MZPROBE_DEB_FILE
    ${CMAKE_BINARY_DIR}/${CPACK_PACKAGE_NAME}_${PROJECT_VERSION}_${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}.deb)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The tool is linked statically: the package depends on nothing.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
include(CPack)
