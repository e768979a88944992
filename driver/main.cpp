// mzprobe: examines one DOS executable in the MZ format.
#include "driver/run.h"
#include "platform/dos_services.h"
#include "platform/native_host.h"

int main(int argc, char** argv) {
  static const std::unique_ptr<platform::DosServices> host = platform::make_native_host(argc, argv);
  const platform::ScopedServices installed(*host);
  run();
}
