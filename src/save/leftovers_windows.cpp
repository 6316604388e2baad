#include "save/save.h"

#include "save/hidden_name.h"
#include "save/save_windows.h"

#include <algorithm>
#include <string_view>
#include <vector>

// A content file that a killed run left, or an earlier version, is held by
// nobody, so that it can be opened for deletion sharing nothing. One that a
// running program writes cannot.
void removeLeftovers(std::span<const char* const> utf8Names, TextEncoding /*nameEncoding*/)
{
    std::vector<std::wstring> names;
    for (const char* utf8Name : utf8Names) {
        std::wstring name;
        if (toUtf16(utf8Name, &name))
            names.push_back(std::move(name));
    }
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(L"*", &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        std::wstring_view entry = found.cFileName;
        bool named = std::any_of(names.begin(), names.end(),
                                 [entry](const std::wstring& name) { return isHiddenNameOf<wchar_t>(entry, name); });
        constexpr DWORD notAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
        if (!named || (found.dwFileAttributes & notAFile) != 0)
            continue;
        HANDLE file = CreateFileW(found.cFileName, DELETE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr);
        if (file == INVALID_HANDLE_VALUE)
            continue;
        markForDeletion(file, true);
        CloseHandle(file);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}
