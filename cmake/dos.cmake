# The DOS build (the dos preset, cmake/dos-toolchain.cmake): MZPROBE.EXE and
# the small DOS programs its tests run under DOSBox, beside the native tools
# they need. Each DOS program is linked by platform/dos/mzprobe.ld, which
# makes its MZ header and fails the link when the 64 KiB segment overflows,
# then copied out of the ELF file and given its header checksum.
enable_language(ASM)

# Sets the header checksum of each DOS program after its link.
add_executable(set_checksum tools/set_checksum.cpp)
target_link_libraries(set_checksum PRIVATE test_fixtures)

set(MZPROBE_DOS_LINKER_SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/platform/dos/mzprobe.ld)

# Builds `target` as a DOS object library of `ARGN`.
function(mzprobe_add_dos_objects target)
  add_library(${target} OBJECT ${ARGN})
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:${MZPROBE_DOS_CXX_OPTIONS}>
    $<$<COMPILE_LANGUAGE:ASM>:${MZPROBE_DOS_ASM_OPTIONS}>)
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# Every DOS program: the start-up code, the runtime and the DOS host.
mzprobe_add_dos_objects(dos_runtime
  platform/dos/host.cpp
  platform/dos/memory_blocks.cpp
  platform/dos/runtime.cpp
  platform/dos/start.S
  platform/dos_services.cpp)
mzprobe_add_dos_objects(dos_doslib ${MZPROBE_DOSLIB_SOURCES})
# The word sum runs once for every word the checksum adds: made for speed
# (its loop unrolled), where the rest of each program is made for size.
set_property(SOURCE doslib/word_sum.cpp APPEND PROPERTY COMPILE_OPTIONS
  $<$<STREQUAL:$<TARGET_PROPERTY:NAME>,dos_doslib>:-O2>)
mzprobe_add_dos_objects(dos_driver ${MZPROBE_DRIVER_SOURCES})

# Makes `target`, the DOS program STEM.EXE in the build directory, from
# SOURCES (built for DOS here, with INCLUDES searched first) and the DOS
# object libraries PARTS.
function(mzprobe_add_dos_program target stem)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SOURCES;PARTS;INCLUDES")
  mzprobe_add_dos_objects(${target}_objects ${arg_SOURCES})
  target_include_directories(${target}_objects BEFORE PRIVATE ${arg_INCLUDES})
  add_executable(${target}_elf $<TARGET_OBJECTS:${target}_objects>)
  foreach(part IN LISTS arg_PARTS ITEMS dos_runtime)
    target_sources(${target}_elf PRIVATE $<TARGET_OBJECTS:${part}>)
  endforeach()
  set_target_properties(${target}_elf PROPERTIES
    OUTPUT_NAME ${stem}.ELF SUFFIX "" LINKER_LANGUAGE CXX LINK_DEPENDS ${MZPROBE_DOS_LINKER_SCRIPT})
  target_link_options(${target}_elf PRIVATE ${MZPROBE_DOS_LINK_OPTIONS}
    -Wl,-T,${MZPROBE_DOS_LINKER_SCRIPT} -Wl,-Map,${CMAKE_CURRENT_BINARY_DIR}/${stem}.MAP)
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${stem}.EXE
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${target}_elf> ${stem}.EXE
    COMMAND set_checksum ${stem}.EXE
    DEPENDS ${target}_elf set_checksum
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    COMMENT "Making ${stem}.EXE" VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${stem}.EXE)
endfunction()

mzprobe_add_dos_program(dos_mzprobe MZPROBE SOURCES driver/main.cpp PARTS dos_driver dos_doslib)

# ---- Tests under DOSBox (label dos) ----
enable_testing()

# Puts keys into the BIOS keyboard buffer for the program run after it.
mzprobe_add_dos_program(dos_keys KEYS SOURCES tests/dos/keys.cpp)
# Runs a program with some of its standard handles closed.
mzprobe_add_dos_program(dos_launch LAUNCH SOURCES tests/dos/launch.cpp tests/dos/run_program.S
  tests/dos/dos2_opens.S)
# Says what each of handles 0-2 is after the start-up code.
mzprobe_add_dos_program(dos_handles HANDLES SOURCES tests/dos/handles.cpp)
# Writes the text screen to standard output.
mzprobe_add_dos_program(dos_screen SCREEN SOURCES tests/dos/screen.cpp)
# The host suite, and the far memory, keyboard and word sum tests, on DOS,
# with the subset of GoogleTest's interface that they use: two programs,
# since one 64 KiB segment does not hold them all.
set(dos_test_runner tests/dos/dos_scratch_host.cpp tests/dos/gtest_subset/gtest_subset.cpp
    tests/dos/host_tests_main.cpp tests/counting_bytes.cpp)
mzprobe_add_dos_program(dos_host_tests HOSTTEST
  SOURCES ${dos_test_runner} tests/host_contract_test.cpp
  PARTS dos_doslib
  INCLUDES ${CMAKE_CURRENT_SOURCE_DIR}/tests/dos/gtest_subset)
mzprobe_add_dos_program(dos_own_tests DOSTEST
  SOURCES ${dos_test_runner} tests/dos/far_memory_test.cpp tests/dos/keyboard_test.cpp
          tests/dos/cut_test.cpp doslib/word_sum_test.cpp
  PARTS dos_doslib
  INCLUDES ${CMAKE_CURRENT_SOURCE_DIR}/tests/dos/gtest_subset)

foreach(program HOSTTEST DOSTEST)
  add_test(NAME DosHostKeepsTheHostRules_${program}
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/dos/host_tests.sh ${CMAKE_CURRENT_BINARY_DIR}/${program}.EXE)
  set_tests_properties(DosHostKeepsTheHostRules_${program} PROPERTIES
    LABELS dos SKIP_RETURN_CODE 77 TIMEOUT 120)
endforeach()

# Writes the files of the outcome tests.
add_executable(make_dos_fixtures tests/dos/make_dos_fixtures.cpp)
target_link_libraries(make_dos_fixtures PRIVATE test_fixtures)

add_test(NAME DosRunsReportAsLinuxRunsDo
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/dos/outcomes_test.sh
          ${CMAKE_CURRENT_BINARY_DIR}/MZPROBE.EXE ${CMAKE_CURRENT_BINARY_DIR}/KEYS.EXE
          $<TARGET_FILE:mzprobe> $<TARGET_FILE:make_dos_fixtures>
          ${CMAKE_CURRENT_SOURCE_DIR}/samples/HELLO.EXE)
set_tests_properties(DosRunsReportAsLinuxRunsDo PROPERTIES LABELS dos SKIP_RETURN_CODE 77 TIMEOUT 180)

add_test(NAME DosRunsKeepTheFileWhateverTheirHandlesAndNames
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/dos/hostile_runs_test.sh
          ${CMAKE_CURRENT_BINARY_DIR}/MZPROBE.EXE ${CMAKE_CURRENT_BINARY_DIR}/KEYS.EXE
          ${CMAKE_CURRENT_BINARY_DIR}/LAUNCH.EXE ${CMAKE_CURRENT_BINARY_DIR}/SCREEN.EXE
          ${CMAKE_CURRENT_BINARY_DIR}/HANDLES.EXE
          $<TARGET_FILE:mzprobe> $<TARGET_FILE:make_dos_fixtures>)
set_tests_properties(DosRunsKeepTheFileWhateverTheirHandlesAndNames PROPERTIES
  LABELS dos SKIP_RETURN_CODE 77 TIMEOUT 240)

add_test(NAME DosStartUpRunsOnAn8086UntilItKnowsBetter
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/dos/startup_is_8086_test.sh
          ${CMAKE_CURRENT_BINARY_DIR}/MZPROBE.ELF)
set_tests_properties(DosStartUpRunsOnAn8086UntilItKnowsBetter PROPERTIES LABELS dos TIMEOUT 60)

add_test(NAME DosLinkFailsWhenTheSegmentOverflows
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/dos/segment_overflow_test.sh ${CMAKE_CXX_COMPILER}
          ${MZPROBE_DOS_LINKER_SCRIPT} ${CMAKE_CURRENT_SOURCE_DIR}/platform/dos/start.S)
set_tests_properties(DosLinkFailsWhenTheSegmentOverflows PROPERTIES LABELS dos TIMEOUT 60)

# ---- The DOS benchmark: bench/dosbox_benchmark.sh ----
# The floor: a program that only reads a file in 512-byte blocks.
mzprobe_add_dos_program(dos_read_blocks READBLK SOURCES bench/dos_read_blocks.cpp)
# The floor of the whole work: the same reads, every word added in a loop of lodsw and add.
mzprobe_add_dos_program(dos_sum_blocks SUMBLK SOURCES bench/dos_sum_blocks.cpp bench/dos_sum_loop.S)

# ---- The DOS package: cmake --workflow --preset dos-zip ----
# Laid out as DOS package managers expect: APPINFO/MZPROBE.LSM, BIN/MZPROBE.EXE
# and the documents in DOC/MZPROBE/, as DOS text (CR LF) with 8.3 names.

# Writes `source` to `output` with CR LF line ends.
function(mzprobe_dos_text source output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "sed 's/$/\\r/' <\"$0\" >\"$1\"" ${source} ${output}
    DEPENDS ${source}
    VERBATIM)
endfunction()

set(MZPROBE_DOS_PACKAGE_FILES ${CMAKE_CURRENT_BINARY_DIR}/dos_package)
configure_file(packaging/dos/MZPROBE.LSM.in ${MZPROBE_DOS_PACKAGE_FILES}/MZPROBE.LSM.unix @ONLY)
mzprobe_dos_text(${MZPROBE_DOS_PACKAGE_FILES}/MZPROBE.LSM.unix ${MZPROBE_DOS_PACKAGE_FILES}/MZPROBE.LSM)
mzprobe_dos_text(${CMAKE_CURRENT_SOURCE_DIR}/README.md ${MZPROBE_DOS_PACKAGE_FILES}/README.TXT)
mzprobe_dos_text(${CMAKE_CURRENT_SOURCE_DIR}/LICENSE ${MZPROBE_DOS_PACKAGE_FILES}/LICENSE.TXT)
add_custom_target(dos_package_documents ALL DEPENDS
  ${MZPROBE_DOS_PACKAGE_FILES}/MZPROBE.LSM ${MZPROBE_DOS_PACKAGE_FILES}/README.TXT
  ${MZPROBE_DOS_PACKAGE_FILES}/LICENSE.TXT)

install(FILES ${MZPROBE_DOS_PACKAGE_FILES}/MZPROBE.LSM DESTINATION APPINFO
        COMPONENT dos EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/MZPROBE.EXE DESTINATION BIN
        COMPONENT dos EXCLUDE_FROM_ALL)
install(FILES ${MZPROBE_DOS_PACKAGE_FILES}/README.TXT ${MZPROBE_DOS_PACKAGE_FILES}/LICENSE.TXT
        DESTINATION DOC/MZPROBE COMPONENT dos EXCLUDE_FROM_ALL)
set(CPACK_GENERATOR ZIP)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL dos)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-dos)
set(MZPROBE_DOS_ZIP ${CMAKE_CURRENT_BINARY_DIR}/${CPACK_PACKAGE_FILE_NAME}.zip)
include(CPack)

# What the zip holds, and its MZPROBE.EXE on the sample under DOSBox, once
# the workflow has made it: ctest --preset dos-package.
add_test(NAME DosZipHoldsAWorkingTool
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/package/dos_zip_test.sh
          ${MZPROBE_DOS_ZIP}
          ${CMAKE_CURRENT_SOURCE_DIR}/samples/HELLO.EXE)
set_tests_properties(DosZipHoldsAWorkingTool PROPERTIES LABELS package TIMEOUT 120)
