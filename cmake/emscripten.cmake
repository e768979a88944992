# Toolchain file of the web presets: emscripten's own, from wherever the
# installed emscripten keeps it (em-config says where, for Debian's package
# and for an emsdk alike), so the presets build as `emcmake cmake` does.
execute_process(COMMAND em-config EMSCRIPTEN_ROOT
  OUTPUT_VARIABLE MZPROBE_EMSCRIPTEN_ROOT OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE em_config_status)
if(NOT em_config_status EQUAL 0 OR NOT EXISTS "${MZPROBE_EMSCRIPTEN_ROOT}")
  message(FATAL_ERROR "em-config gives no emscripten: install emscripten (apt-get install emscripten)")
endif()
include(${MZPROBE_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)
