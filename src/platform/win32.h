#pragma once

// What the Windows halves of the platform layer share.

#include <cerrno>
#include <string>
#include <string_view>
#include <windows.h>

// Converts UTF-8 to the UTF-16 that Windows takes; false for invalid UTF-8.
bool toUtf16(std::string_view utf8, std::wstring* wide);

// Converts the UTF-16 that Windows gives to UTF-8, an unpaired surrogate
// becoming U+FFFD; false only when Windows cannot convert at all.
bool toUtf8(const std::wstring& wide, std::string* utf8);

// Converts code page 932 text to UTF-16; false where it is not valid there.
bool cp932ToUtf16(std::string_view cp932, std::wstring* wide);

// The layer's error numbers carry a Win32 error above this mark, so that
// systemMessage can ask Windows for its own words in the user's language;
// a failure the layer finds itself is given as the Win32 error Windows gives
// for it. Below the mark are only EPIPE, which the program compares against
// and never reports, and EIO for a code beyond Win32's 16 bits.
inline constexpr int win32Errors = 0x10000;

// The layer's error number for a Win32 error. A pipe whose reader has gone
// stays EPIPE, which the program tells apart from every other failure.
inline int errorOf(DWORD error)
{
    if (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA)
        return EPIPE;
    return error <= 0xFFFF ? win32Errors + static_cast<int>(error) : EIO;
}

