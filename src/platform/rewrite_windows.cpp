#include "platform/replacement_windows.h"

// The content copied into the earlier file itself, where a file moved over
// the name could not be the same file.

namespace {

// Sets aside the space for the content in the earlier file, so that copying
// it cannot find the disk full: a file is given at least as much as it holds,
// since less would cut it short. A file system that cannot set space aside
// (some network shares, and Wine) is written without.
DWORD reserve(HANDLE content, HANDLE earlier)
{
    LARGE_INTEGER wanted{};
    LARGE_INTEGER held{};
    if (!GetFileSizeEx(content, &wanted) || !GetFileSizeEx(earlier, &held))
        return GetLastError();
    FILE_ALLOCATION_INFO allocation{wanted.QuadPart > held.QuadPart ? wanted : held};
    if (SetFileInformationByHandle(earlier, FileAllocationInfo, &allocation, sizeof allocation))
        return 0;
    DWORD error = GetLastError();
    bool unsupported = error == ERROR_CALL_NOT_IMPLEMENTED || error == ERROR_NOT_SUPPORTED
        || error == ERROR_INVALID_FUNCTION;
    return unsupported ? 0 : error;
}

} // namespace

DWORD rewriteInPlace(HANDLE content, HANDLE earlier, bool* damaged)
{
    DWORD error = reserve(content, earlier);
    if (error == 0 && SetFilePointer(content, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        error = GetLastError();
    *damaged = error == 0;
    char block[16384];
    while (error == 0) {
        DWORD read = 0;
        DWORD written = 0;
        if (!ReadFile(content, block, sizeof block, &read, nullptr))
            error = GetLastError();
        else if (read == 0)
            break;
        else if (!WriteFile(earlier, block, read, &written, nullptr))
            error = GetLastError();
    }
    if (error == 0 && (!SetEndOfFile(earlier) || !FlushFileBuffers(earlier)))
        error = GetLastError();
    return error;
}
