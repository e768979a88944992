# The page's tests, label `web`: node --test drives headless Chromium and
# Firefox through puppeteer-core (installed by `npm ci` in tests/web) on the
# built folder.
# They compare the page's lines with the Linux build's on the same files, so
# that build, with the program writing the files, is made here as well, with
# the machine's own compiler.
include(ExternalProject)
set(MZPROBE_NATIVE_DIR ${CMAKE_BINARY_DIR}/native)
ExternalProject_Add(native_tools
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${MZPROBE_NATIVE_DIR}
  CMAKE_GENERATOR ${CMAKE_GENERATOR}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DMZPROBE_TESTS=ON
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${MZPROBE_NATIVE_DIR} --parallel 2
                --target mzprobe write_web_fixtures
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")

# The browsers: settings, or the first of these on PATH. Each test runs in
# both, named for the browser and labelled with its name too.
find_program(MZPROBE_CHROMIUM NAMES chromium chromium-browser google-chrome-stable google-chrome
             DOC "The Chromium the page's tests drive")
find_program(MZPROBE_FIREFOX NAMES firefox-esr firefox DOC "The Firefox the page's tests drive")
find_program(MZPROBE_NODE NAMES node nodejs REQUIRED DOC "Node.js, which runs the page's tests")
set(web_browsers chromium firefox)

enable_testing()
set(web_test_environment
  MZPROBE_SITE=${MZPROBE_SITE_DIR}
  MZPROBE_NATIVE=${MZPROBE_NATIVE_DIR}/mzprobe
  MZPROBE_WRITE_FIXTURES=${MZPROBE_NATIVE_DIR}/write_web_fixtures
  MZPROBE_SAMPLE=${CMAKE_SOURCE_DIR}/samples/HELLO.EXE
  MZPROBE_CHROMIUM=${MZPROBE_CHROMIUM}
  MZPROBE_FIREFOX=${MZPROBE_FIREFOX})

# The test `name` (tests/web/NAME.test.mjs) in each browser, labelled `label`,
# with `environment` added to the tests' own.
function(add_web_test name label environment)
  foreach(browser ${web_browsers})
    add_test(NAME web_${name}_${browser}
      COMMAND ${MZPROBE_NODE} --test ${CMAKE_SOURCE_DIR}/tests/web/${name}.test.mjs)
    set_tests_properties(web_${name}_${browser} PROPERTIES LABELS "${label};${browser}" TIMEOUT 120
      ENVIRONMENT "${web_test_environment};MZPROBE_BROWSER=${browser};${environment}")
  endforeach()
endfunction()

foreach(test_file outcomes question files in_place policy zip_archive collection collection_zip)
  add_web_test(${test_file} web "")
endforeach()

# The zip, once `cmake --workflow --preset web-zip` has made it: `ctest
# --preset web-zip` runs this alone.
set(MZPROBE_WEB_ZIP ${CMAKE_BINARY_DIR}/mzprobe-${PROJECT_VERSION}-web.zip)
add_web_test(zip web-zip MZPROBE_WEB_ZIP=${MZPROBE_WEB_ZIP})
