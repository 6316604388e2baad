#include "platform/replacement.h"
#include "platform/replacement_windows.h"

#include <span>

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

// A content file that a killed run left, or an earlier version, is held by
// nobody, so that it can be opened for deletion sharing nothing. One that a
// running program writes cannot.
void removeLeftovers(std::span<const char* const> utf8Names, TextEncoding /*nameEncoding*/)
{
    for (const char* utf8Name : utf8Names) {
        std::wstring name;
        if (!toUtf16(utf8Name, &name))
            continue;
        std::wstring prefix = L"." + name + L".";
        WIN32_FIND_DATAW found{};
        HANDLE search = FindFirstFileW((prefix + L"*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            continue;
        do {
            std::wstring entry = found.cFileName;
            // The pattern may also have matched a short name.
            if (!entry.starts_with(prefix))
                continue;
            std::wstring numbers = entry.substr(prefix.size());
            std::size_t dash = numbers.find(L'-');
            bool named = dash != 0 && dash != std::wstring::npos && dash + 1 < numbers.size()
                && numbers.find_first_not_of(L"0123456789-") == std::wstring::npos
                && numbers.find(L'-', dash + 1) == std::wstring::npos;
            constexpr DWORD notAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
            if (!named || (found.dwFileAttributes & notAFile) != 0)
                continue;
            HANDLE file = CreateFileW(found.cFileName, DELETE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
            if (file == INVALID_HANDLE_VALUE)
                continue;
            markForDeletion(file, true);
            CloseHandle(file);
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
}
