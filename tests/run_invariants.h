// The rules that every run of the tool keeps, whatever the file, the keys and
// the failing system call: checked after a run against the fake host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fake/fake_dos.h"

// The largest read a run may ask for: a last page of 32767 bytes and its padding byte.
inline constexpr std::uint32_t largest_read = 32768;

// Checks the run that `dos` has just made on the file `name`, which held
// `original` before it; an empty `name` stands for a command tail that names
// no file, whose run is the banner and the usage text and opens nothing.
// Gives an empty text when every rule held, else the first rule broken:
// - the console holds the banner, the empty line, the echo, then only lines
//   of the outcome table, in its order, each ended by CR LF, at most one per row;
// - no question for a header whose checksum covers bytes past its declared
//   length (a negative page count or last page);
// - the run ended through the end of the program with every file closed;
// - the file is unchanged, unless Y was taken at the question and the cut did
//   not fail: then it is exactly the first bytes up to the declared length;
// - no read asks for more than largest_read bytes, and there are no more
//   reads than the header's page counts allow.
std::string check_run(const std::vector<std::uint8_t>& original, const fake::FakeDos& dos,
                      const std::string& name);
