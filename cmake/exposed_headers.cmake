# Each target exposes the headers of its own folder and no other, under the
# names the sources include them by ("platform/posix/host_file.h"): its
# include directory, in the build tree, holds links to those headers alone.
# So a folder's code can reach only the folders whose targets it links, and
# the headers of a folder's subfolders (platform/posix below platform) stay
# with their own targets.

# Exposes the headers of FOLDER (below the source root) to TARGET's users
# (SCOPE PUBLIC) or to TARGET itself (SCOPE PRIVATE, for a program's own
# headers). A header added later is linked at the next build.
function(mzprobe_expose_headers target scope folder)
  set(exposed ${CMAKE_BINARY_DIR}/exposed/${target})
  file(GLOB linked ${exposed}/${folder}/*.h)
  if(linked)
    file(REMOVE ${linked})
  endif()
  file(MAKE_DIRECTORY ${exposed}/${folder})
  file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/${folder}
       ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  foreach(header IN LISTS headers)
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder}/${header} ${exposed}/${folder}/${header}
         SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${exposed})
endfunction()
