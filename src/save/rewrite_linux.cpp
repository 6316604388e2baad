#include "save/save_linux.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets aside the space for a file of the given size, so that writing it
// cannot find the disk full; *reserved tells whether it was. A file system
// that cannot (NFS before version 4.2, many FUSE file systems) is written without.
int reserve(int file, std::size_t size, bool* reserved)
{
    *reserved = false;
    while (size != 0 && fallocate(file, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0) {
        if (errno == EOPNOTSUPP || errno == ENOSYS)
            return 0;
        if (errno != EINTR)
            return errno;
    }
    *reserved = true;
    return 0;
}

// Cuts the file to the given size, or lets it grow to it. Returns 0 or the
// errno of the failure.
int setEnd(int file, std::size_t size)
{
    return ftruncate(file, static_cast<off_t>(size)) == 0 ? 0 : errno;
}

} // namespace

SaveOutcome rewriteInPlace(int* content, int earlier)
{
    std::string bytes;
    int error = readContent(*content, &bytes);
    // The content's own file released first, so that a disk with room for
    // the content once can take it in place.
    close(*content);
    *content = -1;
    struct stat held {};
    if (error == 0 && fstat(earlier, &held) != 0)
        error = errno;
    std::string_view whole = bytes;
    auto earlierSize = static_cast<std::size_t>(held.st_size);
    bool reserved = false;
    if (error == 0)
        error = reserve(earlier, whole.size(), &reserved);
    // Without the space set aside, what lies beyond the earlier file's end
    // goes first, the one part that needs new space: where the disk has no
    // room for it, the file is cut back and nothing of it has been touched.
    bool tailFirst = !reserved && whole.size() > earlierSize;
    bool damaged = false;
    if (error == 0 && tailFirst) {
        error = writeContent(earlier, whole.substr(earlierSize), static_cast<off_t>(earlierSize));
        damaged = error != 0 && setEnd(earlier, earlierSize) != 0;
    }
    // Then the earlier file's own bytes; with the space set aside, the whole
    // content in one write, so that a kill finds the earlier file or the new
    // one but inside that call, or between it and the cut.
    bool begun = error == 0;
    if (begun)
        error = writeContent(earlier, tailFirst ? whole.substr(0, earlierSize) : whole, 0);
    if (begun && error == 0)
        error = setEnd(earlier, whole.size());
    if (begun && error == 0)
        error = syncFile(earlier);
    if (close(earlier) != 0 && error == 0)
        error = errno;
    return outcome(error, damaged || begun ? SaveStep::rewrite : SaveStep::write);
}
