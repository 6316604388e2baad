#include "save/save_windows.h"

#include <algorithm>
#include <io.h>

// The content written into the earlier file itself, where a file moved over
// the name could not be the same file.

namespace {

// Sets aside the given space in the file, so that writing the content into it
// cannot find the disk full; *reserved tells whether it was. A file system
// that cannot set space aside (some network shares, and Wine) is written
// without.
DWORD reserve(HANDLE file, std::size_t size, bool* reserved)
{
    FILE_ALLOCATION_INFO allocation{};
    allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
    *reserved = SetFileInformationByHandle(file, FileAllocationInfo, &allocation, sizeof allocation) != 0;
    if (*reserved)
        return 0;
    DWORD error = GetLastError();
    bool unsupported = error == ERROR_CALL_NOT_IMPLEMENTED || error == ERROR_NOT_SUPPORTED
        || error == ERROR_INVALID_FUNCTION;
    return unsupported ? 0 : error;
}

// Writes the bytes into the file from the given offset on. A file on a disk
// takes them all in one call or fails; Wine writes what fits on a full disk
// and says so only when asked for the rest.
DWORD writeContent(HANDLE file, std::string_view bytes, LONGLONG at)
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

// Cuts the file to the given size, or lets it grow to it. Returns 0 or the
// Win32 error of the failure.
DWORD setEnd(HANDLE file, std::size_t size)
{
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end) ? 0 : GetLastError();
}

} // namespace

SaveOutcome rewriteInPlace(int* content, HANDLE earlier)
{
    std::string bytes;
    DWORD error = readContent(*content, &bytes);
    // The content's own file released first, so that a disk with room for
    // the content once can take it in place.
    _close(*content);
    *content = -1;
    LARGE_INTEGER held{};
    if (error == 0 && !GetFileSizeEx(earlier, &held))
        error = GetLastError();
    std::string_view whole = bytes;
    auto earlierSize = static_cast<std::size_t>(held.QuadPart);
    bool reserved = false;
    // At least as much as the file holds, since less would cut it short.
    if (error == 0)
        error = reserve(earlier, std::max(whole.size(), earlierSize), &reserved);
    // Without the space set aside, what lies beyond the earlier file's end
    // goes first, the one part that needs new space: where the disk has no
    // room for it, the file is cut back and nothing of it has been touched.
    bool tailFirst = !reserved && whole.size() > earlierSize;
    bool damaged = false;
    if (error == 0 && tailFirst) {
        error = writeContent(earlier, whole.substr(earlierSize), static_cast<LONGLONG>(earlierSize));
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
    CloseHandle(earlier);
    return outcome(error, damaged || begun ? SaveStep::rewrite : SaveStep::write);
}
