#include "platform/replacement.h"

#include "platform/endings_posix.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

// The content is written into a file without a name: an unnamed file in the
// working directory (O_TMPFILE), or one in memory where the directory allows
// no such file. However the run ends before completion, the system drops it
// with the process. At completion the content takes a hidden name, receives
// the earlier file's owner, group, permission bits, ACL and extended
// attributes, and is moved over the results file's name; or, where a move
// would change what the name is or lose what the owner set, it is written
// into the earlier file itself.

namespace {

// What prepareReplacement leaves for commitReplacement.
struct Pending {
    std::string name;   // the results file's, as stored in the directory
    bool unnamed;       // the content is in an unnamed file of the directory, else in memory
    mode_t createdMode; // the permission bits a plain create gave that unnamed file
};

Pending pending;

// What stands at the results file's name.
struct Standing {
    int error; // 0, ENOENT when nothing stands there, else why it could not be examined
    struct statx status;
};

Standing examine()
{
    Standing standing{};
    constexpr unsigned wanted = STATX_TYPE | STATX_NLINK | STATX_INO;
    if (statx(AT_FDCWD, pending.name.c_str(), AT_SYMLINK_NOFOLLOW, wanted, &standing.status) != 0)
        standing.error = errno;
    return standing;
}

bool isRegular(const Standing& standing)
{
    return standing.error == 0 && S_ISREG(standing.status.stx_mode);
}

// Whether the runner may write the file at the name, by its permissions and
// ACL, on a file system mounted writable; root may write whatever the file
// system allows. Returns 0 or the reason.
int writable()
{
    return faccessat(AT_FDCWD, pending.name.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// Where moving a new file over the name would change what the name is: a
// file with other names too, or one mounted there (a bind mount, from this
// file system or another).
bool moveWouldChangeIt(const struct statx& earlier)
{
    struct statx directory {};
    if (statx(AT_FDCWD, ".", 0, STATX_INO, &directory) != 0)
        return true;
    bool mountRoot = (earlier.stx_attributes_mask & earlier.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return earlier.stx_nlink > 1 || mountRoot || earlier.stx_dev_major != directory.stx_dev_major
        || earlier.stx_dev_minor != directory.stx_dev_minor;
}

// Opens the file at the name, without following a link or waiting on a
// FIFO, provided it is still the one examined. Returns the descriptor, or -1
// with errno set.
int openExamined(int flags, const struct statx& examined)
{
    int file = open(pending.name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file == -1)
        return -1;
    struct stat opened {};
    if (fstat(file, &opened) == 0 && opened.st_ino == examined.stx_ino
        && major(opened.st_dev) == examined.stx_dev_major && minor(opened.st_dev) == examined.stx_dev_minor)
        return file;
    close(file);
    // Replaced by another file between the look and the opening.
    errno = EAGAIN;
    return -1;
}

int syncFile(int descriptor)
{
    // EINVAL: a file that needs no syncing.
    return fsync(descriptor) != 0 && errno != EINVAL ? errno : 0;
}

// Makes the file at `to` hold exactly what the file at `from` holds.
// Returns 0 or the errno of the failure.
int copyContent(int from, int to)
{
    char buffer[65536];
    off_t copied = 0;
    for (;;) {
        ssize_t got = pread(from, buffer, sizeof buffer, copied);
        if (got == 0)
            return ftruncate(to, copied) == 0 ? 0 : errno;
        if (got < 0 && errno != EINTR)
            return errno;
        if (got < 0)
            continue;
        if (int error = writeBytes(to, std::string_view(buffer, static_cast<std::size_t>(got))))
            return error;
        copied += got;
    }
}

// The value of a file's extended attribute, or without a name the list of
// its attributes' names, each ended by a null: none where the file system
// keeps none. Asked for its size, then for itself, again should it have
// grown meanwhile. Returns 0 or the errno of the failure.
int readAttribute(int file, const char* name, std::string* bytes)
{
    for (;;) {
        ssize_t size = name != nullptr ? fgetxattr(file, name, nullptr, 0) : flistxattr(file, nullptr, 0);
        if (size < 0 && name == nullptr && errno == ENOTSUP)
            size = 0;
        if (size < 0)
            return errno;
        bytes->resize(static_cast<std::size_t>(size));
        if (size == 0)
            return 0;
        ssize_t got = name != nullptr ? fgetxattr(file, name, bytes->data(), bytes->size())
                                      : flistxattr(file, bytes->data(), bytes->size());
        if (got >= 0) {
            bytes->resize(static_cast<std::size_t>(got));
            return 0;
        }
        if (errno != ERANGE)
            return errno;
    }
}

// The name after one in a list of attribute names, each ended by a null;
// the list's end after the last.
const char* nextName(const char* name)
{
    return name + std::strlen(name) + 1;
}

// Whether a list of attribute names holds the name.
bool listed(const std::string& names, const char* name)
{
    for (const char* each = names.c_str(); each < names.c_str() + names.size(); each = nextName(each))
        if (std::strcmp(each, name) == 0)
            return true;
    return false;
}

// Gives the file open at `to` every extended attribute of the file open at
// `from`, its ACL (system.posix_acl_access) among them, and only those. One
// that is equal already is left alone: a security label the system gave
// both alike needs no permission to relabel. False when one can be neither
// given nor taken away.
bool copyAttributes(int from, int to)
{
    std::string names;
    std::string present;
    if (readAttribute(from, nullptr, &names) != 0 || readAttribute(to, nullptr, &present) != 0)
        return false;
    std::string value;
    std::string current;
    for (const char* name = names.c_str(); name < names.c_str() + names.size(); name = nextName(name)) {
        if (readAttribute(from, name, &value) != 0)
            return false;
        bool same = listed(present, name) && readAttribute(to, name, &current) == 0 && current == value;
        if (!same && fsetxattr(to, name, value.data(), value.size(), 0) != 0)
            return false;
    }
    // A new file may have been given some of its own: an ACL from the
    // directory's default one, say.
    for (const char* name = present.c_str(); name < present.c_str() + present.size(); name = nextName(name))
        if (!listed(names, name) && fremovexattr(to, name) != 0)
            return false;
    return true;
}

// Gives the file open at `to` the owner, group, permission bits and extended
// attributes of the file open at `from`. The owner first, since changing it
// clears the set-user-ID and set-group-ID bits, which the mode then brings
// back. False when any of them cannot be given, also where the system drops
// a bit without a word (set-group-ID for a group the runner is not in).
bool copyMetadata(int from, int to)
{
    struct stat earlier {};
    struct stat now {};
    if (fstat(from, &earlier) != 0 || fstat(to, &now) != 0)
        return false;
    if ((now.st_uid != earlier.st_uid || now.st_gid != earlier.st_gid)
        && fchown(to, earlier.st_uid, earlier.st_gid) != 0)
        return false;
    if (!copyAttributes(from, to) || fchmod(to, earlier.st_mode & 07777) != 0 || fstat(to, &now) != 0)
        return false;
    return now.st_uid == earlier.st_uid && now.st_gid == earlier.st_gid
        && (now.st_mode & 07777) == (earlier.st_mode & 07777);
}

// Gives the content a hidden name beside the results file: the unnamed file
// itself, through its link in /proc, or a file created for it now. Names
// that stand already (left by a run killed at the wrong moment, or by earlier
// versions of the program) are stepped past. Returns 0 with the hidden name
// and the named file's descriptor, else the errno of the failure.
int nameContent(int content, std::string* hidden, int* named)
{
    std::string prefix = "." + pending.name + "." + std::to_string(getpid()) + "-";
    std::string link = "/proc/self/fd/" + std::to_string(content);
    for (unsigned attempt = 0;; ++attempt) {
        *hidden = prefix + std::to_string(attempt);
        if (pending.unnamed) {
            if (linkat(AT_FDCWD, link.c_str(), AT_FDCWD, hidden->c_str(), AT_SYMLINK_FOLLOW) == 0) {
                *named = content;
                return 0;
            }
        } else {
            *named = open(hidden->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (*named != -1) {
                int error = copyContent(content, *named);
                if (error != 0) {
                    close(*named);
                    unlink(hidden->c_str());
                }
                return error;
            }
        }
        if (errno != EEXIST)
            return errno;
    }
}

// What became of a move.
struct Moved {
    int error;
    bool inPlace; // nothing was moved: the earlier file is to be rewritten in place instead
};

// Gives the named content what the owner set on the earlier file open at
// `earlier` (-1 for none) and moves it over the results file's name.
Moved putOver(int named, const std::string& hidden, int earlier)
{
    if (earlier != -1 && !copyMetadata(earlier, named))
        return {0, true};
    if (earlier == -1 && pending.unnamed && fchmod(named, pending.createdMode) != 0)
        return {errno, false};
    // On the disk before the name points at it, so that a crash soon after
    // cannot leave an empty file where the earlier one stood.
    if (int error = syncFile(named))
        return {error, false};
    if (rename(hidden.c_str(), pending.name.c_str()) != 0) {
        int error = errno;
        // EBUSY: a mount point that the examination could not tell.
        return {error, earlier != -1 && error == EBUSY};
    }
    return {0, false};
}

Moved moveOver(int content, int earlier)
{
    std::string hidden;
    int named = -1;
    if (int error = nameContent(content, &hidden, &named))
        // A directory the runner cannot create files in.
        return {error, earlier != -1 && (error == EACCES || error == EPERM)};
    Moved moved = putOver(named, hidden, earlier);
    if (moved.error != 0 || moved.inPlace)
        unlink(hidden.c_str());
    if (named != content)
        close(named);
    if (moved.error == 0 && !moved.inPlace) {
        // The move itself on the disk, where the system allows it.
        int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (directory != -1) {
            fsync(directory);
            close(directory);
        }
    }
    return moved;
}

// Writes the complete content into the earlier file itself: its identity
// and metadata stay as they were. A failure once writing has begun may have
// left it neither the earlier file nor the new one.
Committed rewrite(int content, const struct statx& earlier)
{
    int file = openExamined(O_WRONLY, earlier);
    if (file == -1)
        return {errno, false};
    int error = copyContent(content, file);
    if (error == 0)
        error = syncFile(file);
    if (close(file) != 0 && error == 0)
        error = errno;
    return {error, error != 0};
}

Committed complete(int content)
{
    Standing standing = examine();
    if (standing.error != 0 && standing.error != ENOENT)
        return {standing.error, false};
    if (standing.error == 0 && S_ISDIR(standing.status.stx_mode))
        return {EISDIR, false};
    if (!isRegular(standing))
        return {moveOver(content, -1).error, false};
    // It may have been made read-only while the run went on.
    if (int error = writable())
        return {error, false};
    if (!moveWouldChangeIt(standing.status)) {
        // Where the runner cannot read it, its attributes cannot be read for
        // a new file either: it is rewritten in place.
        int earlier = openExamined(O_RDONLY, standing.status);
        Moved moved = earlier != -1 ? moveOver(content, earlier) : Moved{0, true};
        if (earlier != -1)
            close(earlier);
        if (!moved.inPlace)
            return {moved.error, false};
    }
    return rewrite(content, standing.status);
}

} // namespace

Prepared prepareReplacement(std::string_view utf8Name, TextEncoding nameEncoding)
{
    if (int error = convertText(utf8Name, nameEncoding, &pending.name))
        return {-1, error, false};
    Standing standing = examine();
    if (standing.error != 0 && standing.error != ENOENT)
        return {-1, standing.error, false};
    // Neither a move nor a rewrite could put a file there.
    if (standing.error == 0 && S_ISDIR(standing.status.stx_mode))
        return {-1, EISDIR, false};
    // Nor does the run write into a file that is kept from the runner.
    if (isRegular(standing)) {
        if (int error = writable())
            return {-1, error, true};
    }

    // Created with the mode of a plain create, so that a default ACL of the
    // directory applies as it would then; private until the run completes it.
    // Readable too, to be copied into the earlier file where it must be.
    int content = open(".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (content != -1) {
        struct stat created {};
        if (fstat(content, &created) != 0 || fchmod(content, 0600) != 0) {
            int error = errno;
            close(content);
            return {-1, error, false};
        }
        pending.unnamed = true;
        pending.createdMode = created.st_mode & 07777;
        return {content, 0, false};
    }
    // A file system without unnamed files (EOPNOTSUPP, or EISDIR from a
    // kernel older than them), or a directory the runner cannot create files
    // in holding an earlier file it can rewrite: the content waits in memory.
    int error = errno;
    bool unsupported = error == EOPNOTSUPP || error == EISDIR;
    bool forbidden = (error == EACCES || error == EPERM) && isRegular(standing);
    if (!unsupported && !forbidden)
        return {-1, error, false};
    pending.unnamed = false;
    content = memfd_create("weekday-search", MFD_CLOEXEC);
    return {content, content == -1 ? errno : 0, false};
}

Committed commitReplacement(int descriptor)
{
    // An ending signal that comes now lands once the name holds the complete
    // file, or still the earlier one.
    sigset_t before = holdEndingSignals();
    Committed committed = complete(descriptor);
    close(descriptor);
    releaseEndingSignals(before);
    return committed;
}

void discardReplacement(int descriptor)
{
    close(descriptor);
}
