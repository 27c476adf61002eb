// Descriptor tables of threads: close_range(2) with CLOSE_RANGE_UNSHARE,
// which copies no more of the shared table than the descriptors kept.
#include "Descriptors.h"

#include <cerrno>

#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__SANITIZE_THREAD__)
#define VORN_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VORN_THREAD_SANITIZER 1
#endif
#endif

namespace vorn {

bool TakeOwnDescriptorTable()
{
#if defined(VORN_THREAD_SANITIZER)
    // ThreadSanitizer keeps one record of each descriptor number for the
    // whole process, and would take the same number opened in two tables
    // for a race.
    return false;
#else
    // Only standard input, output and error stay: a copy of every pipe and
    // socket the program holds would keep it open until this thread ends.
    // A kernel without CLOSE_RANGE_UNSHARE refuses it and leaves the table
    // shared.
    return syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_UNSHARE) == 0;
#endif
}

} // namespace vorn
