// Runs the whole tool in-process against the fake host.
#pragma once

#include <string>

#include "platform/fake/fake_dos.h"

// Runs the tool with `dos` as its host and gives the console bytes. The run
// ends through the host's end of program, which the fake turns into an
// exception caught here.
std::string run_tool(fake::FakeDos& dos);
