// The one process-wide instance of the DOS services.
#include "platform/dos_services.h"

#include <cstdlib>

namespace platform {
namespace {
DosServices* installed = nullptr;
}  // namespace

DosServices& dos() {
  if (installed == nullptr) {
    std::abort();  // a program error: nothing has installed a host
  }
  return *installed;
}

ScopedDosServices::ScopedDosServices(DosServices& services) : previous_(installed) {
  installed = &services;
}

ScopedDosServices::~ScopedDosServices() { installed = previous_; }

}  // namespace platform
