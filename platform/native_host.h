// The DOS services of the system the tool was built for.
#pragma once

#include <memory>

#include "platform/dos_services.h"

namespace platform {

// The host's services, with the command tail made from the program's arguments.
std::unique_ptr<DosServices> make_native_host(int argc, const char* const* argv);

}  // namespace platform
