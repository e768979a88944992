// openpty, forkpty and login_tty: <pty.h> (and <utmp.h>) on Linux, <util.h>
// on the BSDs and macOS, as the build found.
#pragma once

#if MZPROBE_HAVE_PTY_H
#include <pty.h>
#include <utmp.h>
#else
#include <util.h>
#endif
