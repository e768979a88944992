// Some 8-bit C1 controls and their UTF-8 forms, named for the tests of
// terminal input: a literal "\x9b" followed by a digit would take the digit in.
#pragma once

#include <string>

namespace c1 {

inline const std::string csi8 = "\x9b";
inline const std::string csi_utf8 = "\xc2\x9b";
inline const std::string dcs8 = "\x90";
inline const std::string dcs_utf8 = "\xc2\x90";
inline const std::string osc8 = "\x9d";
inline const std::string osc_utf8 = "\xc2\x9d";

}  // namespace c1
