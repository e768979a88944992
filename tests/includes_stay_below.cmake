# Fails when code of a lower layer includes a header of a layer above it:
# nothing under platform/ (the services, their hosts and their tests, the DOS
# host's own code among them) includes doslib/ or driver/, and nothing under
# doslib/ includes driver/. Tests that need the upper layers live in tests/.
# Usage: cmake -DSOURCE_DIR=<the source root> -P includes_stay_below.cmake
if(NOT IS_DIRECTORY "${SOURCE_DIR}/platform" OR NOT IS_DIRECTORY "${SOURCE_DIR}/doslib")
  message(FATAL_ERROR "no source tree at SOURCE_DIR='${SOURCE_DIR}'")
endif()

set(violations "")
# Adds to `violations` each include, in a source under `layer`, of a folder
# named in `above` (an alternation of folder names).
function(check_layer layer above)
  file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}"
       "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.c" "${SOURCE_DIR}/${layer}/*.cpp"
       "${SOURCE_DIR}/${layer}/*.S" "${SOURCE_DIR}/${layer}/*.inc")
  if(NOT sources)
    message(FATAL_ERROR "no sources under ${SOURCE_DIR}/${layer}")
  endif()
  # A path that names a folder above, whether from the root or relative
  # ("../../driver/run.h").
  set(upward "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*/)?(${above})/")
  foreach(source IN LISTS sources)
    file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "${upward}")
    foreach(include IN LISTS includes)
      string(STRIP "${include}" include)
      list(APPEND violations "${source}: ${include}")
    endforeach()
  endforeach()
  set(violations "${violations}" PARENT_SCOPE)
endfunction()

check_layer(platform "doslib|driver")
check_layer(doslib "driver")

if(violations)
  list(JOIN violations "\n  " listed)
  message(FATAL_ERROR "includes of a layer above:\n  ${listed}")
endif()
