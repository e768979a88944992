// The chosen file read in slices through the page.
#include "platform/web/file_slices.h"

#include <algorithm>
#include <cstring>

namespace platform::web {

bool FileSlices::holds(std::uint64_t position, std::size_t count) const {
  if (!held_ || position < start_ || position > start_ + filled_) {
    return false;
  }
  return reaches_end_ || position + count <= start_ + filled_;
}

bool FileSlices::fill(std::uint64_t position, std::size_t count) {
  const bool follows = held_ && !reaches_end_ && position == start_ + filled_;
  std::size_t size = follows ? std::min(slice_.size() * 2, largest_slice) : first_slice;
  size = static_cast<std::size_t>(
      std::min<std::uint64_t>(std::max(size, count), length_ - std::min(position, length_)));
  slice_.resize(size);
  const std::optional<std::size_t> filled = page_.read_chosen_file(position, slice_);
  held_ = filled.has_value();
  if (held_) {
    start_ = position;
    filled_ = std::min(*filled, size);
    reaches_end_ = filled_ < size || start_ + filled_ >= length_;
  }
  return held_;
}

std::optional<std::size_t> FileSlices::read(std::uint64_t position, std::span<std::uint8_t> area) {
  if (area.empty() || position >= length_) {
    return 0;
  }
  if (!holds(position, area.size()) && !fill(position, area.size())) {
    const std::optional<std::size_t> read = page_.read_chosen_file(position, area);
    return read ? std::optional(std::min(*read, area.size())) : std::nullopt;
  }
  const auto at = static_cast<std::size_t>(position - start_);
  const std::size_t count = std::min(area.size(), filled_ - at);
  std::memcpy(area.data(), slice_.data() + at, count);
  return count;
}

void FileSlices::cut(std::uint64_t length) {
  length_ = length;
  if (held_ && start_ + filled_ >= length) {
    filled_ = start_ < length ? static_cast<std::size_t>(length - start_) : 0;
    reaches_end_ = true;
  }
}

}  // namespace platform::web
