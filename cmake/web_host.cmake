# The web build's host: the DOS services over the one file chosen in the
# page. A run ends by an exception that unwinds to the module's entry (so
# that one module examines file after file), and the driver and the library
# it passes through must be built to let it pass.
add_compile_options(-fexceptions)
add_link_options(-fexceptions -sDISABLE_EXCEPTION_CATCHING=0)
add_library(platform_native STATIC platform/web/file_slices.cpp platform/web/web_host.cpp)
mzprobe_expose_headers(platform_native PUBLIC platform/web)
