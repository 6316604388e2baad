#include "platform/system_message.h"

#include "platform/win32.h"

#include <cstring>

namespace {

// A Win32 error in the user's own language (language 0 lets Windows choose
// it), without the line end and full stop that close Windows' messages, for
// they stand in the middle of the program's line.
std::string win32Message(DWORD error)
{
    wchar_t* text = nullptr;
    DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
        error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide(text != nullptr ? text : L"", length);
    LocalFree(text);
    while (!wide.empty() && std::wstring_view(L"\r\n .\u3002").find(wide.back()) != std::wstring_view::npos)
        wide.pop_back();
    std::string utf8;
    if (wide.empty() || !toUtf8(wide, &utf8))
        return "Windows error " + std::to_string(error);
    return utf8;
}

} // namespace

// The C runtime's messages are English whatever the user's language.
std::string systemMessage(int error)
{
    if (error >= win32Errors)
        return win32Message(static_cast<DWORD>(error - win32Errors));
    return std::strerror(error);
}
