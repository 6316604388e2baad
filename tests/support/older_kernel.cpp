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

int withoutUmask(int file, int flags, mode_t mode)
{
    if (file != -1 && (flags & O_TMPFILE) == O_TMPFILE)
        fchmod(file, mode & 07777);
    return file;
}

mode_t modeOf(int flags, std::va_list arguments)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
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
    static auto* real = next<int(const char*, int, ...)>("open");
    std::va_list arguments;
    va_start(arguments, flags);
    mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return withoutUmask(real(path, flags, mode), flags, mode);
}

extern "C" int open64(const char* path, int flags, ...)
{
    static auto* real = next<int(const char*, int, ...)>("open64");
    std::va_list arguments;
    va_start(arguments, flags);
    mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return withoutUmask(real(path, flags, mode), flags, mode);
}
