/* The tiny-model MZ executable of a DOS program: a 64-byte header made here,
   then the load image, whose first byte is offset 0 of the one segment that
   holds code, data and stack. The build sets the header checksum afterwards.
   The link fails when code, data, the zero-filled part and the stack do not
   fit in the 64 KiB segment. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

stack_size = 0x2000;
least_arena = 0x800;
header_size = 64;

SECTIONS
{
  .header 0 : AT(0)
  {
    SHORT(0x5A4D)                                   /* "MZ" */
    SHORT(file_size % 512)                          /* bytes in the last page */
    SHORT((file_size + 511) / 512)                  /* pages, the last one counted */
    SHORT(0)                                        /* relocations: none */
    SHORT(header_size / 16)                         /* header paragraphs */
    SHORT((0x10000 - image_size) / 16)              /* least memory beyond the image */
    SHORT((0x10000 - image_size) / 16)              /* and no more: the rest stays free */
    SHORT(0)                                        /* SS, from the load segment */
    SHORT(0xFFFC)                                   /* SP */
    SHORT(0)                                        /* checksum, set by the build */
    SHORT(_start)                                   /* IP */
    SHORT(0)                                        /* CS, from the load segment */
    SHORT(0x40)                                     /* relocation table offset */
    SHORT(0)                                        /* overlay number */
    FILL(0)
    . = header_size;
  }

  .text 0 : AT(header_size)
  {
    *(.startup)
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .data :
  {
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array .ctors))
    __init_array_end = .;
    *(.data .data.*)
    . = ALIGN(16);
  }
  image_size = .;
  file_size = header_size + image_size;

  .bss (NOLOAD) :
  {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(16);
    __bss_end = .;
  }
  /* The arena of operator new: what is left between the zero-filled part and the stack. */
  __arena_start = __bss_end;
  __arena_end = 0x10000 - stack_size;

  ASSERT(__bss_end + least_arena <= __arena_end, "the program does not fit in its 64 KiB segment: code, data, arena and stack overflow it")

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.gnu*) }
}
