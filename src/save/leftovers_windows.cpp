#include "save/save.h"

#include "save/save_windows.h"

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
