#include "save/save_windows.h"

#include <algorithm>

// The content written into the earlier file itself, where a file moved over
// the name could not be the same file.

namespace {

// Sets aside the given space in the file, so that writing the content into it
// cannot find the disk full; *reserved tells whether it was. A file system
// that cannot set space aside (some network shares, and Wine) is written
// without.
DWORD reserve(HANDLE file, LONGLONG size, bool* reserved)
{
    FILE_ALLOCATION_INFO allocation{};
    allocation.AllocationSize.QuadPart = size;
    *reserved = SetFileInformationByHandle(file, FileAllocationInfo, &allocation, sizeof allocation) != 0;
    if (*reserved)
        return 0;
    DWORD error = GetLastError();
    bool unsupported = error == ERROR_CALL_NOT_IMPLEMENTED || error == ERROR_NOT_SUPPORTED
        || error == ERROR_INVALID_FUNCTION;
    return unsupported ? 0 : error;
}

// Writes the bytes into the file from the given offset on, in one call: a
// file on a disk takes them all or fails. Wine writes what fits on a full
// disk and says so only when asked for the rest.
DWORD writeAt(HANDLE file, std::string_view bytes, LONGLONG at)
{
    for (;;) {
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(static_cast<ULONGLONG>(at) >> 32);
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, &where))
            return GetLastError();
        if (written == bytes.size())
            return 0;
        // Nothing taken, and nothing said.
        if (written == 0)
            return ERROR_WRITE_FAULT;
        bytes.remove_prefix(written);
        at += written;
    }
}

DWORD setEnd(HANDLE file, LONGLONG size)
{
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = size;
    return SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end) ? 0 : GetLastError();
}

} // namespace

DWORD rewriteInPlace(std::string_view content, HANDLE earlier, bool* damaged)
{
    *damaged = false;
    LARGE_INTEGER held{};
    if (!GetFileSizeEx(earlier, &held))
        return GetLastError();
    auto size = static_cast<LONGLONG>(content.size());
    LONGLONG earlierSize = held.QuadPart;
    bool reserved = false;
    // At least as much as the file holds, since less would cut it short.
    if (DWORD error = reserve(earlier, std::max(size, earlierSize), &reserved))
        return error;
    DWORD error = 0;
    if (reserved) {
        // The disk cannot fill up now: the whole content in one write, the
        // fewest steps for a failure to fall between.
        error = writeAt(earlier, content, 0);
    } else {
        // Without the space set aside, the part beyond the earlier file's end
        // first, the one that needs new space: a disk without room for it
        // finds the earlier file's own bytes untouched, and the file is cut
        // back to them.
        auto kept = static_cast<std::size_t>(std::min(size, earlierSize));
        if (size > earlierSize) {
            error = writeAt(earlier, content.substr(kept), earlierSize);
            if (error != 0) {
                *damaged = setEnd(earlier, earlierSize) != 0;
                return error;
            }
        }
        // Then the earlier file's own bytes, whose space it has already.
        error = writeAt(earlier, content.substr(0, kept), 0);
    }
    if (error == 0)
        error = setEnd(earlier, size);
    if (error == 0 && !FlushFileBuffers(earlier))
        error = GetLastError();
    *damaged = error != 0;
    return error;
}
