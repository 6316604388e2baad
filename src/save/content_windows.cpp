#include "save/hidden_name.h"
#include "save/save_windows.h"

#include <io.h>

// The content's own file is named ".NAME.PID-N" (hidden_name.h) and marked for
// deletion from its creation. It loses the
// mark only in the instant before it takes the name, so that what a killed
// run leaves is rare and held by nobody. Windows hides no name for its dot:
// the file has the hidden attribute until then, as working files do, so
// that Explorer does not show it while the run goes on.

DWORD markForDeletion(HANDLE file, bool marked)
{
    FILE_DISPOSITION_INFO disposition{static_cast<BOOLEAN>(marked)};
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) ? 0
                                                                                                   : GetLastError();
}

DWORD createHidden(const std::wstring& directory, const std::wstring& name, HANDLE* file, std::wstring* hidden)
{
    for (unsigned attempt = 0;; ++attempt) {
        *hidden = directory + hiddenName<wchar_t>(name, GetCurrentProcessId(), attempt);
        *file = CreateFileW(hidden->c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (*file != INVALID_HANDLE_VALUE)
            break;
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return error;
    }
    DWORD error = markForDeletion(*file, true);
    if (error != 0) {
        CloseHandle(*file);
        DeleteFileW(hidden->c_str());
    }
    return error;
}

DWORD unhide(HANDLE file)
{
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic))
        return GetLastError();
    // Times of 0 are left as they are; attributes of 0 would be too.
    FILE_BASIC_INFO shown{};
    shown.FileAttributes = basic.FileAttributes & ~FILE_ATTRIBUTE_HIDDEN;
    if (shown.FileAttributes == 0)
        shown.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(file, FileBasicInfo, &shown, sizeof shown) ? 0 : GetLastError();
}

DWORD createInTemporaryDirectory(const std::wstring& name, HANDLE* file, std::wstring* hidden)
{
    std::wstring directory(MAX_PATH + 1, L'\0');
    DWORD length = GetTempPathW(MAX_PATH + 1, directory.data());
    if (length == 0)
        return GetLastError();
    directory.resize(length);
    return createHidden(directory, name, file, hidden);
}

DWORD readContent(int content, std::string* bytes)
{
    auto file = reinterpret_cast<HANDLE>(_get_osfhandle(content));
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size))
        return GetLastError();
    // Read and written in one call each: far more than the longest run writes.
    if (size.QuadPart > MAXLONG)
        return ERROR_FILE_TOO_LARGE;
    bytes->resize(static_cast<std::size_t>(size.QuadPart));
    OVERLAPPED start{};
    DWORD read = 0;
    if (!ReadFile(file, bytes->data(), static_cast<DWORD>(bytes->size()), &read, &start))
        return GetLastError();
    // The content's file ended before its size.
    return read == bytes->size() ? 0 : ERROR_HANDLE_EOF;
}

DWORD syncFile(HANDLE file)
{
    return FlushFileBuffers(file) ? 0 : GetLastError();
}
