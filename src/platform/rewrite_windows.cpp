#include "platform/replacement_windows.h"

#include <algorithm>

// The content copied into the earlier file itself, where a file moved over
// the name could not be the same file.

namespace {

// Sets aside the given space in the file, so that copying the content into it
// cannot find the disk full. A file system that cannot set space aside (some
// network shares, and Wine) is written without.
DWORD reserve(HANDLE file, LONGLONG size)
{
    FILE_ALLOCATION_INFO allocation{};
    allocation.AllocationSize.QuadPart = size;
    if (SetFileInformationByHandle(file, FileAllocationInfo, &allocation, sizeof allocation))
        return 0;
    DWORD error = GetLastError();
    bool unsupported = error == ERROR_CALL_NOT_IMPLEMENTED || error == ERROR_NOT_SUPPORTED
        || error == ERROR_INVALID_FUNCTION;
    return unsupported ? 0 : error;
}

// Copies the content's bytes from offset `from` up to `to` into the earlier
// file, at the same offsets.
DWORD copyBytes(HANDLE content, HANDLE earlier, LONGLONG from, LONGLONG to)
{
    LARGE_INTEGER start{};
    start.QuadPart = from;
    if (!SetFilePointerEx(content, start, nullptr, FILE_BEGIN) || !SetFilePointerEx(earlier, start, nullptr, FILE_BEGIN))
        return GetLastError();
    char block[16384];
    for (LONGLONG at = from; at < to;) {
        DWORD wanted = static_cast<DWORD>(std::min<LONGLONG>(sizeof block, to - at));
        DWORD read = 0;
        DWORD written = 0;
        if (!ReadFile(content, block, wanted, &read, nullptr))
            return GetLastError();
        // The content's file ended before its size.
        if (read == 0)
            return ERROR_HANDLE_EOF;
        if (!WriteFile(earlier, block, read, &written, nullptr))
            return GetLastError();
        at += read;
    }
    return 0;
}

DWORD setEnd(HANDLE file, LONGLONG size)
{
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = size;
    return SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end) ? 0 : GetLastError();
}

} // namespace

DWORD rewriteInPlace(HANDLE content, HANDLE earlier, bool* damaged)
{
    *damaged = false;
    LARGE_INTEGER wanted{};
    LARGE_INTEGER held{};
    if (!GetFileSizeEx(content, &wanted) || !GetFileSizeEx(earlier, &held))
        return GetLastError();
    LONGLONG size = wanted.QuadPart;
    LONGLONG earlierSize = held.QuadPart;
    // At least as much as the file holds, since less would cut it short.
    if (DWORD error = reserve(earlier, std::max(size, earlierSize)))
        return error;
    // The part beyond the earlier file's end first, the one that needs new
    // space: a disk without room for it finds the earlier file's own bytes
    // untouched, and the file is cut back to them.
    if (size > earlierSize) {
        if (DWORD error = copyBytes(content, earlier, earlierSize, size)) {
            *damaged = setEnd(earlier, earlierSize) != 0;
            return error;
        }
    }
    // Then the earlier file's own bytes, whose space it has already.
    DWORD error = copyBytes(content, earlier, 0, std::min(size, earlierSize));
    if (error == 0)
        error = setEnd(earlier, size);
    if (error == 0 && !FlushFileBuffers(earlier))
        error = GetLastError();
    *damaged = error != 0;
    return error;
}
