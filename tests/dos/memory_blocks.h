// Far memory on DOS: blocks of paragraphs (16 bytes each) from DOS's memory
// allocator, for far transfers and record copies.
#pragma once

#include <cstdint>

#include "platform/dos_errors.h"

namespace platform::dos {

// Function 48h: allocates `paragraphs` paragraphs. On success writes the
// block's segment (its first byte is segment:0000) and gives 0; else DOS's
// error number (8 when too little memory is free).
DosError allocate_paragraphs(std::uint16_t paragraphs, std::uint16_t& segment);

// Function 49h: gives the block at `segment` back to DOS.
DosError free_paragraphs(std::uint16_t segment);

}  // namespace platform::dos
