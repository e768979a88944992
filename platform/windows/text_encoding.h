// UTF-8 inside the tool, UTF-16 at the wide Windows API.
#pragma once

#include <string>
#include <string_view>

namespace platform::windows {

// Invalid UTF-8 becomes U+FFFD, so that nothing is silently dropped.
std::wstring wide_from_utf8(std::string_view text);

// Unpaired surrogates become U+FFFD.
std::string utf8_from_wide(std::wstring_view text);

}  // namespace platform::windows
