// Where the program's large zero-filled buffers go. Every page of memory a
// run touches costs it a page fault, and a buffer between small variables
// spreads them over more pages. On x86-64 ELF the buffers are put in the
// large-data section, which the linker places after all other zero-filled
// data, so that the small variables of the program and of its libraries
// share the pages they touch. Elsewhere they stay where the compiler puts
// them.
#pragma once

#if defined(__ELF__) && defined(__x86_64__)
#define MZPROBE_LARGE_BUFFER [[gnu::section(".lbss")]]
#else
#define MZPROBE_LARGE_BUFFER
#endif
