#include "save/save.h"

#include "platform/endings.h"
#include "platform/streams.h"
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

// Whether the runner may write the file at the name (its permissions, its
// ACL, a read-only mount). Returns 0 or the reason.
int writable()
{
    return faccessat(AT_FDCWD, pending.name.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// What stands at the results file's name, as far as the save is concerned.
struct AtTheName {
    bool earlier;        // a regular file, the earlier results file; whatever else stands there, a new file replaces
    struct statx status; // the earlier file's
    bool mountPoint;     // the earlier file is mounted at the name
    bool rewritable;     // the earlier file may be written through its name
};

// Looks at the name, asking the file system itself, not what it told before:
// a network or FUSE file system may keep attributes for a while, and a link
// made a moment ago changes what the save does. Returns why the content
// cannot go there, with the step that fails as the run starts.
SaveOutcome examine(AtTheName* name)
{
    constexpr unsigned wanted = STATX_TYPE | STATX_NLINK | STATX_UID | STATX_INO;
    if (statx(AT_FDCWD, pending.name.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC, wanted, &name->status) != 0) {
        int error = errno;
        return outcome(error == ENOENT ? 0 : error, SaveStep::create);
    }
    // Neither a move nor a rewrite could put a file where a directory stands.
    if (S_ISDIR(name->status.stx_mode))
        return {EISDIR, SaveStep::create};
    // Nor does the run write into a file that is kept from the runner, made
    // read-only while the run went on included.
    name->earlier = S_ISREG(name->status.stx_mode);
    return outcome(name->earlier ? writable() : 0, SaveStep::write);
}

// The working directory's owner, permissions and file system. Returns 0 or
// the reason it could not be examined.
int examineDirectory(struct statx* directory)
{
    constexpr unsigned wanted = STATX_TYPE | STATX_MODE | STATX_UID | STATX_INO;
    return statx(AT_FDCWD, ".", AT_STATX_FORCE_SYNC, wanted, directory) == 0 ? 0 : errno;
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

// How the content takes the name.
enum class Route {
    none,    // no route is left: the save fails
    move,    // a file of its own, given what the owner set on the earlier one, moved over the name
    newFile, // the same, given what a plain create gives a new file instead
    inPlace, // written into the earlier file itself
};

// What a move may meet part way that another route gets round.
enum class Obstacle {
    none,
    unkept,     // what the owner set on the earlier file cannot be read, or not given to the content
    noNewFile,  // the directory takes no new file from the runner (EACCES, EPERM), so no hidden one
    mountPoint, // the move finds a mount point (EBUSY) that the look could not tell
};

// The one place the route is decided: on what stands at the name, then again
// on an obstacle that taking a route met. Decided again, it is never a move.
Route routeFor(const AtTheName& name, Obstacle met)
{
    if (!name.earlier)
        return met == Obstacle::none ? Route::newFile : Route::none;
    // A file with other names stays one file with them only when written in place.
    bool otherNames = name.status.stx_nlink > 1;
    if (met == Obstacle::none)
        return name.mountPoint || (otherNames && name.rewritable) ? Route::inPlace : Route::move;
    if (name.rewritable)
        return Route::inPlace;
    // Without what the owner set, the content still takes the name.
    return met == Obstacle::unkept ? Route::newFile : Route::none;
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

// Reads what the owner set on the earlier file, if it is still the one
// examined. Returns 0 or the errno of the failure.
int readEarlier(const struct statx& examined, Metadata* earlier)
{
    int file = openExamined(O_RDONLY, examined);
    if (file == -1)
        return errno;
    int error = readMetadata(file, earlier);
    close(file);
    return error;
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

// What taking a route came to: its outcome, and the obstacle that stopped it
// where another route may get round that.
struct Taken {
    SaveOutcome outcome;
    Obstacle met;
};

// A move or a new file: gives the content's file what the route keeps (the
// earlier file's metadata, or what a plain create gives, *created for an
// unnamed file), brings it to the disk, and only then names it and moves it
// over the results file's name.
Taken moveOver(int content, Route route, const struct statx& earlierStatus, Metadata* created)
{
    Metadata earlier{};
    if (route == Route::move) {
        int error = readEarlier(earlierStatus, &earlier);
        if (error != 0)
            return {{error, SaveStep::write}, cannotBeGiven(error) ? Obstacle::unkept : Obstacle::none};
    }
    std::string hidden;
    bool made = false;
    int file = contentFile(content, pending.unnamed, pending.name, &hidden, &made);
    if (file == -1) {
        int error = errno;
        Obstacle met = error == EACCES || error == EPERM ? Obstacle::noNewFile : Obstacle::none;
        return {{error, made ? SaveStep::write : SaveStep::create}, met};
    }
    int error = route == Route::move ? giveMetadata(file, earlier)
                                     : giveNewFileMetadata(file, pending.unnamed, pending.name, created);
    Obstacle met = route == Route::move && cannotBeGiven(error) ? Obstacle::unkept : Obstacle::none;
    // On the disk before the name points at it, so that a crash soon after
    // cannot leave an empty file where the earlier one stood.
    if (error == 0)
        error = syncFile(file);
    if (error == 0 && pending.unnamed)
        error = nameUnnamed(content, pending.name, &hidden);
    if (error == 0 && rename(hidden.c_str(), pending.name.c_str()) != 0) {
        error = errno;
        met = error == EBUSY ? Obstacle::mountPoint : Obstacle::none;
    }
    if (error != 0 && !hidden.empty())
        unlink(hidden.c_str());
    if (file != content)
        close(file);
    if (error != 0)
        return {{error, SaveStep::write}, met};
    return {outcome(syncDirectory(), SaveStep::confirm), Obstacle::none};
}

// Puts the complete content under the name: decides the route, takes it, and
// decides again only where taking it met an obstacle another route gets
// round. A route decided again is never a move, and a new file meets no
// obstacle that calls for one, so that the loop ends.
SaveOutcome complete(int* content)
{
    AtTheName name{};
    if (int error = examine(&name).error)
        return {error, SaveStep::write};
    if (name.earlier) {
        struct statx directory {};
        if (int error = examineDirectory(&directory))
            return {error, SaveStep::write};
        name.mountPoint = isMountPoint(name.status, directory);
        name.rewritable = mayRewrite(name.status, directory);
    }
    // What a plain create gave the unnamed file, read before it is given anything else.
    Metadata created{};
    if (int error = pending.unnamed ? readMetadata(*content, &created) : 0)
        return {error, SaveStep::write};
    Taken taken{{0, SaveStep::none}, Obstacle::none};
    for (;;) {
        Route route = routeFor(name, taken.met);
        if (route == Route::none)
            return taken.outcome;
        if (route == Route::inPlace)
            return rewrite(content, name.status);
        taken = moveOver(*content, route, name.status, &created);
        if (taken.met == Obstacle::none)
            return taken.outcome;
    }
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
    AtTheName name{};
    SaveOutcome standing = examine(&name);
    if (standing.error != 0)
        return failWith(failure, standing.error, standing.step);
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
    bool forbidden = (error == EACCES || error == EPERM) && name.earlier;
    if (!unsupported && !forbidden)
        return failWith(failure, error, SaveStep::create);
    pending.unnamed = false;
    content = memfd_create("weekday-search", MFD_CLOEXEC);
    return content != -1 ? content : failWith(failure, errno, SaveStep::create);
}

SaveOutcome commitSave(int descriptor, std::string_view lastBytes)
{
    // From the content's last bytes on, an ending that comes lands once the
    // name holds the complete file, or still the earlier one.
    holdEndings();
    SaveOutcome saved = outcome(writeBytes(descriptor, lastBytes), SaveStep::write);
    if (saved.error == 0)
        saved = complete(&descriptor);
    if (descriptor != -1)
        close(descriptor);
    releaseEndings();
    return saved;
}

void discardSave(int descriptor)
{
    close(descriptor);
}
