// The chosen file as a run reads it: slices of it taken from the page into
// one buffer of the module's, so that the module holds a bounded part of a
// file of any size, and the page is waited for once a slice rather than once
// a read. A slice that follows the one before is twice as long, up to the
// largest, so a run that reads a file through waits a few times, and one
// that reads a header takes no more than a first slice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/web/web_page.h"

namespace platform::web {

class FileSlices {
 public:
  static constexpr std::size_t first_slice = std::size_t{64} << 10;
  static constexpr std::size_t largest_slice = std::size_t{4} << 20;

  // The chosen file of `length` bytes, read through `page`.
  FileSlices(WebPage& page, std::uint64_t length) : page_(page), length_(length) {}

  [[nodiscard]] std::uint64_t length() const { return length_; }

  // Reads the bytes from `position` into `area`: gives how many, all that
  // `area` holds but at the file's end and none past it, or nothing when
  // the page could not give them. Only a failure in the bytes asked for is
  // one: where a slice cannot be read, they are asked for on their own.
  std::optional<std::size_t> read(std::uint64_t position, std::span<std::uint8_t> area);

  // Reads the first slice: whether the page can read the file at all, an
  // empty one too.
  bool readable() { return fill(0, 0); }

  // The file now ends after `length` bytes. REQUIRES: `length` <= length().
  void cut(std::uint64_t length);

 private:
  // Takes the slice from `position`, of `count` bytes at least; false when
  // the page could not read it.
  bool fill(std::uint64_t position, std::size_t count);
  // Whether the slice holds what a read of `count` bytes at `position` can get.
  [[nodiscard]] bool holds(std::uint64_t position, std::size_t count) const;

  WebPage& page_;
  std::uint64_t length_;
  std::vector<std::uint8_t> slice_;  // the bytes from start_, filled_ of them
  std::uint64_t start_ = 0;
  std::size_t filled_ = 0;
  bool held_ = false;         // slice_ holds a slice of the file
  bool reaches_end_ = false;  // the file ends where the slice does
};

}  // namespace platform::web
