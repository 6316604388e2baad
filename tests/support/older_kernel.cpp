// Put in front of the shipped program by the tests of the save on older
// kernels: what the program asks of the system comes back as a kernel before
// 5.8 gives it. statx does not say whether a file is a mount root, and an
// unnamed file (O_TMPFILE) keeps the permission bits the umask would have
// taken, as before 6.0 on a file system without ACLs.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdarg>

namespace {

template <typename Function>
Function* next(const char* name)
{
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

// The C library's own open under the given name, the umask left out of an
// unnamed file's permission bits afterwards.
int openWithoutUmask(const char* name, const char* path, int flags, std::va_list arguments)
{
    bool creates = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    mode_t mode = creates ? va_arg(arguments, mode_t) : 0;
    int file = next<int(const char*, int, ...)>(name)(path, flags, mode);
    if (file != -1 && (flags & O_TMPFILE) == O_TMPFILE)
        fchmod(file, mode & 07777);
    return file;
}

} // namespace

extern "C" int statx(int directory, const char* path, int flags, unsigned mask, struct statx* status)
{
    static auto* real = next<int(int, const char*, int, unsigned, struct statx*)>("statx");
    int result = real(directory, path, flags, mask, status);
    if (result == 0) {
        status->stx_attributes_mask &= ~static_cast<decltype(status->stx_attributes_mask)>(STATX_ATTR_MOUNT_ROOT);
        status->stx_attributes &= ~static_cast<decltype(status->stx_attributes)>(STATX_ATTR_MOUNT_ROOT);
    }
    return result;
}

extern "C" int open(const char* path, int flags, ...)
{
    std::va_list arguments;
    va_start(arguments, flags);
    int file = openWithoutUmask("open", path, flags, arguments);
    va_end(arguments);
    return file;
}

extern "C" int open64(const char* path, int flags, ...)
{
    std::va_list arguments;
    va_start(arguments, flags);
    int file = openWithoutUmask("open64", path, flags, arguments);
    va_end(arguments);
    return file;
}
