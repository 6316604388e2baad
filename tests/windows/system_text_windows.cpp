// Writes Windows' own text, in UTF-8 and in the user's language, for the Win32
// error given by its number, or with "stdin" for the one ReadFile gives on
// standard input: the reasons the program's messages should show.
#include <cwchar>
#include <windows.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2)
        return 2;
    DWORD error = 0;
    if (std::wcscmp(argv[1], L"stdin") == 0) {
        char byte = 0;
        DWORD read = 0;
        if (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &read, nullptr))
            return 1;
        error = GetLastError();
    } else {
        error = std::wcstoul(argv[1], nullptr, 10);
    }
    wchar_t* text = nullptr;
    DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
        error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0)
        return 1;
    char utf8[4096];
    int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8, sizeof utf8, nullptr, nullptr);
    DWORD written = 0;
    bool done = size > 0
        && WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), utf8, static_cast<DWORD>(size), &written, nullptr);
    LocalFree(text);
    return done ? 0 : 1;
}
