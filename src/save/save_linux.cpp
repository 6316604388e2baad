#include "save/save.h"

#include "platform/endings.h"
#include "save/save_linux.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// The content is written into a file without a name, which the system drops
// with the process: an unnamed file in the working directory (O_TMPFILE), or
// one in memory where the directory allows none. At completion the content is
// moved over the name, or the earlier file rewritten in place where a move
// would change what the name is or could not keep what the owner set.

namespace {

// What prepareSave leaves for commitSave.
struct Pending {
    std::string name; // the results file's, as stored in the directory
    bool unnamed;     // the content is in an unnamed file of the directory, else in memory
};

Pending pending;

// What stands at the results file's name.
struct Standing {
    int error; // 0, ENOENT when nothing stands there, else why it could not be examined
    struct statx status;
};

// Asked of the file system itself, not of what it told before: a network or
// FUSE file system may keep attributes for a while, and a link made a moment
// ago changes what the save does.
Standing examine()
{
    Standing standing{};
    constexpr unsigned wanted = STATX_TYPE | STATX_NLINK | STATX_UID | STATX_INO;
    if (statx(AT_FDCWD, pending.name.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC, wanted, &standing.status)
        != 0)
        standing.error = errno;
    return standing;
}

// The working directory's owner, permissions and file system. Returns 0 or
// the reason it could not be examined.
int examineDirectory(struct statx* directory)
{
    constexpr unsigned wanted = STATX_TYPE | STATX_MODE | STATX_UID | STATX_INO;
    return statx(AT_FDCWD, ".", AT_STATX_FORCE_SYNC, wanted, directory) == 0 ? 0 : errno;
}

bool isRegular(const Standing& standing)
{
    return standing.error == 0 && S_ISREG(standing.status.stx_mode);
}

// Why nothing can be put at the name: it could not be examined, or neither a
// move nor a rewrite could put a file where a directory stands. Else 0.
int refusal(const Standing& standing)
{
    if (standing.error == 0 && S_ISDIR(standing.status.stx_mode))
        return EISDIR;
    return standing.error == ENOENT ? 0 : standing.error;
}

// Whether the runner may write the file at the name (its permissions, its
// ACL, a read-only mount). Returns 0 or the reason.
int writable()
{
    return faccessat(AT_FDCWD, pending.name.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// A file mounted at the name (bind-mounted into a container, say) cannot be
// moved over. An overlay's lower-layer file lies on another file system than
// its directory too, so that is asked only of kernels that do not tell.
bool isMountPoint(const struct statx& earlier, const struct statx& directory)
{
    if ((earlier.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0)
        return (earlier.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return earlier.stx_dev_major != directory.stx_dev_major || earlier.stx_dev_minor != directory.stx_dev_minor;
}

// Whether the earlier file may be written through its name. Elsewhere than in
// a directory the runner or the file's owner owns and nobody else may create
// names in, another name may be a link planted to someone else's file.
bool mayRewrite(const struct statx& earlier, const struct statx& directory)
{
    if (earlier.stx_nlink <= 1)
        return true;
    bool owned = directory.stx_uid == geteuid() || directory.stx_uid == earlier.stx_uid;
    return owned && (directory.stx_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Opens the file at the name, not following a link nor waiting on a FIFO,
// if it is still the one examined. Returns the descriptor, or -1 with errno set.
int openExamined(int flags, const struct statx& examined)
{
    int file = open(pending.name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file == -1)
        return -1;
    struct stat opened {};
    int error = fstat(file, &opened) != 0 ? errno : 0;
    if (error == 0 && opened.st_ino == examined.stx_ino && major(opened.st_dev) == examined.stx_dev_major
        && minor(opened.st_dev) == examined.stx_dev_minor)
        return file;
    close(file);
    // Else replaced by another file between the look and the opening.
    errno = error != 0 ? error : EAGAIN;
    return -1;
}

// The move itself on the disk. Returns 0, or why it is not confirmed.
int syncDirectory()
{
    // A directory the runner may not read cannot be asked.
    int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory == -1)
        return 0;
    int error = syncFile(directory);
    close(directory);
    return error;
}

// Writes the complete content into the earlier file itself, if it is still
// the one examined.
SaveOutcome rewrite(int* content, const struct statx& earlier)
{
    int file = openExamined(O_WRONLY, earlier);
    if (file == -1)
        return {errno, SaveStep::write};
    return rewriteInPlace(content, file);
}

// What became of a move.
struct Moved {
    SaveOutcome outcome;
    bool inPlace; // nothing was moved: the earlier file is to be rewritten in place instead
};

// Gives the content what the owner set on the earlier file (none: what a new
// file gets), brings it to the disk, and only then names it and moves it over
// the results file's name. Where the earlier file's metadata cannot be given
// the earlier file is to be rewritten in place instead, or where it may not
// be, the content takes the name as a new file.
Moved moveOver(int content, const Metadata* earlier, bool rewritable)
{
    std::string hidden;
    bool made = false;
    int file = contentFile(content, pending.unnamed, pending.name, &hidden, &made);
    if (file == -1) {
        int error = errno;
        // A directory the runner may not create files in.
        bool inPlace = earlier != nullptr && rewritable && (error == EACCES || error == EPERM);
        return {{error, made ? SaveStep::write : SaveStep::create}, inPlace};
    }
    // Read before the earlier file's metadata is tried on it.
    Metadata created{};
    int error = pending.unnamed ? readMetadata(file, &created) : 0;
    bool inPlace = false;
    if (error == 0 && earlier == nullptr)
        error = giveNewFileMetadata(file, pending.unnamed, pending.name, &created);
    else if (error == 0) {
        error = giveMetadata(file, *earlier);
        if (cannotBeGiven(error)) {
            inPlace = rewritable;
            if (!rewritable)
                error = giveNewFileMetadata(file, pending.unnamed, pending.name, &created);
        }
    }
    // On the disk before the name points at it, so that a crash soon after
    // cannot leave an empty file where the earlier one stood.
    if (error == 0)
        error = syncFile(file);
    if (error == 0 && pending.unnamed)
        error = nameUnnamed(content, pending.name, &hidden);
    if (error == 0 && rename(hidden.c_str(), pending.name.c_str()) != 0) {
        error = errno;
        // EBUSY: a mount point that the examination could not tell.
        inPlace = earlier != nullptr && rewritable && error == EBUSY;
    }
    if (error != 0 && !hidden.empty())
        unlink(hidden.c_str());
    if (file != content)
        close(file);
    if (error != 0)
        return {outcome(inPlace ? 0 : error, SaveStep::write), inPlace};
    return {outcome(syncDirectory(), SaveStep::confirm), false};
}

SaveOutcome complete(int* content)
{
    Standing standing = examine();
    if (int error = refusal(standing))
        return {error, SaveStep::write};
    if (!isRegular(standing))
        return moveOver(*content, nullptr, false).outcome;
    // It may have been made read-only while the run went on.
    if (int error = writable())
        return {error, SaveStep::write};
    struct statx directory {};
    if (int error = examineDirectory(&directory))
        return {error, SaveStep::write};
    bool rewritable = mayRewrite(standing.status, directory);
    if (isMountPoint(standing.status, directory) || (standing.status.stx_nlink > 1 && rewritable))
        return rewrite(content, standing.status);
    Metadata earlier{};
    int earlierFile = openExamined(O_RDONLY, standing.status);
    int error = earlierFile != -1 ? readMetadata(earlierFile, &earlier) : errno;
    if (earlierFile != -1)
        close(earlierFile);
    if (error != 0 && !cannotBeGiven(error))
        return {error, SaveStep::write};
    // An earlier file the runner may not read keeps what it has only in place.
    if (error != 0)
        return rewritable ? rewrite(content, standing.status) : moveOver(*content, nullptr, false).outcome;
    Moved moved = moveOver(*content, &earlier, rewritable);
    return moved.inPlace ? rewrite(content, standing.status) : moved.outcome;
}

int failWith(SaveOutcome* failure, int error, SaveStep step)
{
    *failure = {error, step};
    return -1;
}

} // namespace

int prepareSave(std::string_view utf8Name, TextEncoding nameEncoding, SaveOutcome* failure)
{
    if (int error = convertText(utf8Name, nameEncoding, &pending.name))
        return failWith(failure, error, SaveStep::create);
    Standing standing = examine();
    if (int error = refusal(standing))
        return failWith(failure, error, SaveStep::create);
    // Nor does the run write into a file that is kept from the runner.
    if (int error = isRegular(standing) ? writable() : 0)
        return failWith(failure, error, SaveStep::write);
    int content = createUnnamed();
    if (content != -1) {
        // A file system without locks keeps none: nothing then removes what
        // killed runs left, and nothing takes this file for one.
        lockFile(content, F_WRLCK);
        pending.unnamed = true;
        return content;
    }
    // A file system without unnamed files (EOPNOTSUPP, or EISDIR from a
    // kernel older than them), or a directory the runner cannot create files
    // in holding an earlier file it can rewrite: the content waits in memory.
    int error = errno;
    bool unsupported = error == EOPNOTSUPP || error == EISDIR;
    bool forbidden = (error == EACCES || error == EPERM) && isRegular(standing);
    if (!unsupported && !forbidden)
        return failWith(failure, error, SaveStep::create);
    pending.unnamed = false;
    content = memfd_create("weekday-search", MFD_CLOEXEC);
    return content != -1 ? content : failWith(failure, errno, SaveStep::create);
}

SaveOutcome commitSave(int descriptor)
{
    // An ending that comes now lands once the name holds the complete file,
    // or still the earlier one.
    holdEndings();
    SaveOutcome saved = complete(&descriptor);
    if (descriptor != -1)
        close(descriptor);
    releaseEndings();
    return saved;
}

void discardSave(int descriptor)
{
    close(descriptor);
}
