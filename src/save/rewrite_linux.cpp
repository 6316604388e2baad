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

} // namespace

SaveOutcome rewriteInPlace(int* content, int earlier)
{
    std::string bytes;
    int error = readContent(*content, &bytes);
    // Released first, so that a disk with room for the content once can take it in place.
    close(*content);
    *content = -1;
    struct stat status {};
    if (error == 0 && fstat(earlier, &status) != 0)
        error = errno;
    bool reserved = false;
    if (error == 0)
        error = reserve(earlier, bytes.size(), &reserved);
    std::string_view whole = bytes;
    std::size_t earlierSize = static_cast<std::size_t>(status.st_size);
    // Without the space set aside, what lies beyond the earlier file's end
    // goes first, into blocks of its own: where the disk fills up then, the
    // file is cut back and nothing of the earlier file has been touched.
    bool tailFirst = !reserved && whole.size() > earlierSize;
    if (error == 0 && tailFirst) {
        error = writeContent(earlier, whole.substr(earlierSize), status.st_size);
        if (error != 0 && ftruncate(earlier, status.st_size) != 0) {
            close(earlier);
            return {error, SaveStep::rewrite};
        }
    }
    // Then the earlier file's own bytes; with the space set aside, the whole
    // content in one write, so that a kill finds the earlier file or the new
    // one but inside that call, or between it and the cut.
    bool begun = error == 0;
    if (begun)
        error = writeContent(earlier, tailFirst ? whole.substr(0, earlierSize) : whole, 0);
    if (begun && error == 0 && ftruncate(earlier, static_cast<off_t>(whole.size())) != 0)
        error = errno;
    if (begun && error == 0)
        error = syncFile(earlier);
    if (close(earlier) != 0 && error == 0)
        error = errno;
    return outcome(error, begun ? SaveStep::rewrite : SaveStep::write);
}
