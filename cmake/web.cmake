# The web build: the tool as a WebAssembly module inside a page of plain
# HTML, CSS and JavaScript, all in one folder (build/web/site) that a static
# server or the file system can serve; the page's tests in headless Chromium;
# the folder as a zip.
set(MZPROBE_SITE_DIR ${CMAKE_BINARY_DIR}/site)

add_executable(mzprobe_module platform/web/page_entry.cpp)
set_target_properties(mzprobe_module PROPERTIES
  OUTPUT_NAME mzprobe SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${MZPROBE_SITE_DIR})
target_link_libraries(mzprobe_module PRIVATE driver platform_native)
target_link_options(mzprobe_module PRIVATE
  # The key wait suspends the run until the page has a key.
  -sASYNCIFY
  # One factory, createMzprobe, as a plain script's global: ES modules do not
  # load from file://, and the wasm travels inside the script for the same
  # reason. It is compiled from there at once (50 KB), never fetched from
  # its data: URL, which the page's Content-Security-Policy forbids.
  -sMODULARIZE=1 -sEXPORT_NAME=createMzprobe -sSINGLE_FILE=1 -sENVIRONMENT=web
  -sWASM_ASYNC_COMPILATION=0
  # The module holds one slice of the chosen file (4 MiB at most) and the
  # real-mode memory within its first 16 MiB; the name alone has no bound.
  -sALLOW_MEMORY_GROWTH=1
  --no-entry
  -sEXPORTED_FUNCTIONS=_mzprobe_prepare,_mzprobe_examine,_malloc,_free
  -sEXPORTED_RUNTIME_METHODS=ccall,HEAPU8)

set(page_files index.html page.css chosen_file.js zip_archive.js collection_items.js
  collection_examination.js collection_export.js collection.js page.js)
set(site_files ${MZPROBE_SITE_DIR}/mzprobe.js)
foreach(page_file ${page_files})
  add_custom_command(OUTPUT ${MZPROBE_SITE_DIR}/${page_file}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/platform/web/page/${page_file}
            ${MZPROBE_SITE_DIR}/${page_file}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/platform/web/page/${page_file})
  list(APPEND site_files ${MZPROBE_SITE_DIR}/${page_file})
endforeach()
add_custom_target(site ALL DEPENDS ${site_files})
add_dependencies(site mzprobe_module)

# The zip: the folder, with the README and the licence, ready to serve or open.
install(FILES ${site_files} README.md LICENSE DESTINATION .)
set(CPACK_PACKAGE_NAME mzprobe)
set(CPACK_PACKAGE_VENDOR "the mzprobe developers")
set(CPACK_SYSTEM_NAME web)
set(CPACK_GENERATOR ZIP)
include(CPack)

if(NOT MZPROBE_TESTS)
  return()
endif()
include(cmake/web_tests.cmake)
