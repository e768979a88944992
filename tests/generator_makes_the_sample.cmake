# Runs the sample generator and compares what it makes with the shipped sample.
# Usage: cmake -DGENERATOR=<make_sample> [-DEMULATOR=<wine>] -DEXPECTED=<HELLO.EXE>
#        -P generator_makes_the_sample.cmake
# EMULATOR, when given, runs a cross-built generator.
# The generated file is written to the working directory.
execute_process(COMMAND ${EMULATOR} "${GENERATOR}" sample.out RESULT_VARIABLE generated)
if(NOT generated EQUAL 0)
  message(FATAL_ERROR "the generator failed: ${generated}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files sample.out "${EXPECTED}"
                RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "the generator's file differs from ${EXPECTED}")
endif()
