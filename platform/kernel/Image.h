// Starting programs.
#pragma once

#include <OS.h>

// Starts the program named in argv[0] (a /boot path is translated to the
// boot volume) as a new process with exactly the given argument vector,
// never through a shell. The environment is envp, with VORN_BOOT_VOLUME set
// to the volume in use. Standard output is flushed first. Returns the id to
// wait on, or a negative status when the program cannot be started.
thread_id load_image(int32 argc, const char** argv, const char** envp);
