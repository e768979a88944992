// The one process-wide instance of the DOS services.
#include "platform/dos_services.h"

namespace platform {

DosServices* detail::installed_services = nullptr;

ScopedServices::ScopedServices(DosServices& services) : previous_(detail::installed_services) {
  detail::installed_services = &services;
}

ScopedServices::~ScopedServices() { detail::installed_services = previous_; }

}  // namespace platform
