// Logical shifts of 16-bit and 32-bit variables, in place.
#include "doslib/doslib.h"

namespace {

// Shifts the bits of a signed variable as an unsigned number, so a right shift brings in zeros and
// not the sign. The count is taken as unsigned too: -1 becomes 65535, and like any count of the
// full width or more it gives 0.
constexpr unsigned word_bits = 16;
constexpr unsigned long_bits = 32;

}  // namespace

void shift_left_word(std::int16_t& value, const std::int16_t& count) {
  const auto n = static_cast<std::uint16_t>(count);
  const auto bits = static_cast<std::uint16_t>(value);
  // The shift is done in int, where even 65535 << 15 fits; the cast then drops the bits above 16.
  value = n < word_bits ? static_cast<std::int16_t>(static_cast<std::uint16_t>(bits << n))
                        : std::int16_t{0};
}

void shift_right_word(std::int16_t& value, const std::int16_t& count) {
  const auto n = static_cast<std::uint16_t>(count);
  const auto bits = static_cast<std::uint16_t>(value);
  value = n < word_bits ? static_cast<std::int16_t>(static_cast<std::uint16_t>(bits >> n))
                        : std::int16_t{0};
}

void shift_left_long(std::int32_t& value, const std::int16_t& count) {
  const auto n = static_cast<std::uint16_t>(count);
  if (n == 0) {
    return;
  }
  const auto bits = static_cast<std::uint32_t>(value);
  // The test also keeps the shift below 32, beyond which C++ leaves it undefined.
  value = n < long_bits ? static_cast<std::int32_t>(bits << n) : 0;
}

void shift_right_long(std::int32_t& value, const std::int16_t& count) {
  const auto n = static_cast<std::uint16_t>(count);
  if (n == 0) {
    return;
  }
  const auto bits = static_cast<std::uint32_t>(value);
  value = n < long_bits ? static_cast<std::int32_t>(bits >> n) : 0;
}
