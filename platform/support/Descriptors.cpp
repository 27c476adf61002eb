// Descriptor tables of threads: close_range(2) with CLOSE_RANGE_UNSHARE,
// which copies no more of the shared table than the descriptors up to the
// highest kept.
#include "Descriptors.h"

#include <algorithm>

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

bool TakeOwnDescriptorTable(std::initializer_list<int> kept)
{
#if defined(VORN_THREAD_SANITIZER)
    // ThreadSanitizer keeps one record of each descriptor number for the
    // whole process, and would take the same number opened in two tables
    // for a race.
    (void)kept;
    return false;
#else
    int highest = 2;
    for (int fd : kept)
        highest = std::max(highest, fd);
    // A kernel without CLOSE_RANGE_UNSHARE refuses it and leaves the table
    // shared.
    if (syscall(SYS_close_range, unsigned(highest) + 1, ~0U, CLOSE_RANGE_UNSHARE) != 0)
        return false;
    // Of the descriptors up to the highest kept, the others go: a copy of a
    // pipe or socket would keep it open until this thread ends.
    for (int fd = 3; fd < highest; fd++) {
        if (std::find(kept.begin(), kept.end(), fd) == kept.end())
            close(fd);
    }
    return true;
#endif
}

} // namespace vorn
