#include "save/save_windows.h"

// The content's own file is named ".NAME.PID-N" and marked for deletion from
// its creation: the process number keeps two runs apart, the attempt number
// steps past a file of that name that a running program holds. It loses the
// mark only in the instant before it takes the name, so that what a killed
// run leaves is rare and held by nobody.

DWORD markForDeletion(HANDLE file, bool marked)
{
    FILE_DISPOSITION_INFO disposition{static_cast<BOOLEAN>(marked)};
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) ? 0
                                                                                                   : GetLastError();
}

DWORD createContent(const std::wstring& directory, const std::wstring& fileName, HANDLE* file, std::wstring* path)
{
    for (unsigned attempt = 0;; ++attempt) {
        *path = directory + L"." + fileName + L"." + std::to_wstring(GetCurrentProcessId()) + L"-"
            + std::to_wstring(attempt);
        *file = CreateFileW(path->c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (*file != INVALID_HANDLE_VALUE)
            break;
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return error;
    }
    DWORD error = markForDeletion(*file, true);
    if (error != 0) {
        CloseHandle(*file);
        DeleteFileW(path->c_str());
    }
    return error;
}

DWORD createInTemporaryDirectory(const std::wstring& fileName, HANDLE* file, std::wstring* path)
{
    std::wstring directory(MAX_PATH + 1, L'\0');
    DWORD length = GetTempPathW(MAX_PATH + 1, directory.data());
    if (length == 0)
        return GetLastError();
    directory.resize(length);
    return createContent(directory, fileName, file, path);
}

DWORD readContent(HANDLE content, std::string* bytes)
{
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(content, &size))
        return GetLastError();
    // Read and written in one call each: far more than the longest run writes.
    if (size.QuadPart > MAXLONG)
        return ERROR_FILE_TOO_LARGE;
    bytes->resize(static_cast<std::size_t>(size.QuadPart));
    OVERLAPPED start{};
    DWORD read = 0;
    if (!ReadFile(content, bytes->data(), static_cast<DWORD>(bytes->size()), &read, &start))
        return GetLastError();
    // The content's file ended before its size.
    return read == bytes->size() ? 0 : ERROR_HANDLE_EOF;
}
