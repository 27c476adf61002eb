// Threads of the kernel kit. A program started with load_image is waited
// for through the id it returned, as if it were that program's main thread.
#pragma once

#include <SupportDefs.h>

typedef int32 thread_id;

// Blocks until the program or thread ends and stores its exit value: the
// program's exit status, or 128 + the signal number when a signal ended it.
status_t wait_for_thread(thread_id thread, status_t* exitValue);

// Sleeps for the given number of microseconds.
status_t snooze(bigtime_t microseconds);

// Microseconds on a monotonic clock.
bigtime_t system_time();
