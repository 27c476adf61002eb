// Maps errno values to status codes.
#include <Errors.h>

#include <cerrno>

// Translates an errno value, passed in by the caller, through a single switch into a status code.
// Some neighbouring errors share one result, such as EACCES and EPERM, so the original number
// can't be recovered from these.
int32_t status_from_errno(int error)
{
    switch (error) {
    case 0:
        return B_OK;
    case ENOENT:
        return B_ENTRY_NOT_FOUND;
    case ENOTDIR:
        return B_NOT_A_DIRECTORY;
    case EISDIR:
        return B_IS_A_DIRECTORY;
    case EACCES:
    case EPERM:
        return B_PERMISSION_DENIED;
    case ENAMETOOLONG:
        return B_NAME_TOO_LONG;
    case EEXIST:
        return B_FILE_EXISTS;
    case ENOTEMPTY:
        return B_DIRECTORY_NOT_EMPTY;
    case ENOSPC:
        return B_DEVICE_FULL;
    case EROFS:
        return B_READ_ONLY_DEVICE;
    case EMFILE:
    case ENFILE:
        return B_NO_MORE_FDS;
    case EXDEV:
        return B_CROSS_DEVICE_LINK;
    case ELOOP:
        return B_LINK_LIMIT;
    case EPIPE:
        return B_BUSTED_PIPE;
    case ENOMEM:
        return B_NO_MEMORY;
    case EIO:
        return B_IO_ERROR;
    case EINVAL:
        return B_BAD_VALUE;
    case EBUSY:
        return B_BUSY;
    case ETIMEDOUT:
        return B_TIMED_OUT;
    case EINTR:
        return B_INTERRUPTED;
    case EAGAIN:
        return B_WOULD_BLOCK;
    case ENOTSUP:
        return B_UNSUPPORTED;
    case ESRCH:
    case ECHILD:
        return B_BAD_THREAD_ID;
    // An error without a case keeps its number as an offset from B_POSIX_ERROR_BASE, so it stays
    // distinguishable from the other unlisted ones.
    default:
        return B_POSIX_ERROR_BASE + error;
    }
}
