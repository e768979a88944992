# What every package says of itself: the .deb, and the Windows, DOS and web zips.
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
