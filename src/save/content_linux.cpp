#include "save/hidden_name.h"
#include "save/save_linux.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Creates a hidden file beside the results file, locked, with the given
// permission bits for a plain create; *hidden takes its name. Returns the
// descriptor, or -1 with errno set.
int createHidden(const std::string& name, mode_t mode, std::string* hidden)
{
    for (unsigned attempt = 0;; ++attempt) {
        *hidden = hiddenName<char>(name, getpid(), attempt);
        int file = open(hidden->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (file == -1 && errno == EEXIST)
            continue;
        if (file == -1)
            return -1;
        // A run removing what killed runs left may have taken it in the
        // instant before it was locked: it is that run's to remove then.
        int error = lockFile(file, F_WRLCK);
        if ((error == 0 || (error != EAGAIN && error != EACCES)) && namesFile(hidden->c_str(), file))
            return file;
        close(file);
    }
}

} // namespace

int createUnnamed()
{
    // Private whatever its mode, having no name: the kernel gives it the
    // umask or the directory's default ACL, as it does a plain create.
    int file = open(".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (file == -1)
        return -1;
    // Not so kernels before 6.0 on a file system that keeps no ACLs, which
    // leave out the umask; no default ACL can apply there.
    if (getxattr(".", "system.posix_acl_default", nullptr, 0) != -1 || errno != ENOTSUP)
        return file;
    // Read by setting it: the program has no other thread that creates files.
    mode_t mask = umask(0);
    umask(mask);
    if (fchmod(file, 0666 & ~mask) == 0)
        return file;
    int error = errno;
    close(file);
    errno = error;
    return -1;
}

int lockFile(int file, short type)
{
    struct flock whole {};
    whole.l_type = type;
    whole.l_whence = SEEK_SET;
    return fcntl(file, F_OFD_SETLK, &whole) == 0 ? 0 : errno;
}

bool namesFile(const char* name, int file)
{
    struct stat named {};
    struct stat opened {};
    return fstatat(AT_FDCWD, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(file, &opened) == 0
        && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

int contentFile(int content, bool unnamed, const std::string& name, std::string* hidden, bool* made)
{
    *made = true;
    if (unnamed)
        return content;
    // Private from its first byte: others may not even open it before it
    // holds the earlier file's permissions.
    int file = createHidden(name, 0600, hidden);
    *made = file != -1;
    if (file == -1)
        return -1;
    std::string bytes;
    int error = readContent(content, &bytes);
    if (error == 0)
        error = writeContent(file, bytes, 0);
    if (error == 0)
        return file;
    close(file);
    unlink(hidden->c_str());
    errno = error;
    return -1;
}

int giveNewFileMetadata(int file, bool unnamed, const std::string& name, Metadata* created)
{
    if (!unnamed) {
        // Made only to be read: removed before it could hold any content.
        std::string probe;
        int made = createHidden(name, 0666, &probe);
        if (made == -1)
            return errno;
        int error = readMetadata(made, created);
        unlink(probe.c_str());
        close(made);
        if (error != 0)
            return error;
    }
    return giveMetadata(file, *created);
}

int nameUnnamed(int content, const std::string& name, std::string* hidden)
{
    std::string link = "/proc/self/fd/" + std::to_string(content);
    for (unsigned attempt = 0;; ++attempt) {
        *hidden = hiddenName<char>(name, getpid(), attempt);
        if (linkat(AT_FDCWD, link.c_str(), AT_FDCWD, hidden->c_str(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        if (errno != EEXIST)
            return errno;
    }
}

int syncFile(int file)
{
    // EINVAL: a file that needs no syncing.
    return fsync(file) != 0 && errno != EINVAL ? errno : 0;
}

int readContent(int content, std::string* bytes)
{
    char buffer[65536];
    bytes->clear();
    for (;;) {
        ssize_t got = pread(content, buffer, sizeof buffer, static_cast<off_t>(bytes->size()));
        if (got == 0)
            return 0;
        if (got < 0 && errno != EINTR)
            return errno;
        if (got > 0)
            bytes->append(buffer, static_cast<std::size_t>(got));
    }
}

int writeContent(int file, std::string_view bytes, off_t at)
{
    while (!bytes.empty()) {
        ssize_t written = pwrite(file, bytes.data(), bytes.size(), at);
        if (written < 0 && errno != EINTR)
            return errno;
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            at += written;
        }
    }
    return 0;
}
