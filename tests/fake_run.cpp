// Runs the whole tool in-process against the fake host.
#include "tests/fake_run.h"

#include "driver/run.h"

std::string run_tool(fake::FakeDos& dos) {
  const platform::ScopedServices installed(dos);
  try {
    run();
  } catch (const fake::ProgramEnded&) {
    // the one way a run ends against the fake
  }
  return dos.console();
}
