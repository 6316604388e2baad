#include "platform/text_encoding.h"

#include "platform/win32.h"

#include <climits>

namespace {

constexpr UINT shiftJisCodePage = 932;

// UTF-16 text in a code page. Without best fit a character the code page
// lacks becomes the default character, which is then reported instead of
// written as a look-alike; UTF-8 lacks none and takes no such flags.
bool narrow(UINT codePage, const std::wstring& wide, std::string* converted)
{
    converted->clear();
    if (wide.empty())
        return true;
    int size = static_cast<int>(wide.size());
    DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* reportDefault = codePage == CP_UTF8 ? nullptr : &usedDefault;
    int length = WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, nullptr, reportDefault);
    if (length == 0 || usedDefault)
        return false;
    converted->resize(static_cast<std::size_t>(length));
    return WideCharToMultiByte(codePage, flags, wide.data(), size, converted->data(), length, nullptr,
                               reportDefault) == length
        && !usedDefault;
}

// Text in a code page as UTF-16; false when it is not valid in that code page.
bool widen(UINT codePage, std::string_view bytes, std::wstring* wide)
{
    wide->clear();
    if (bytes.empty())
        return true;
    if (bytes.size() > INT_MAX)
        return false;
    int size = static_cast<int>(bytes.size());
    int length = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (length == 0)
        return false;
    wide->resize(static_cast<std::size_t>(length));
    return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, wide->data(), length) == length;
}

} // namespace

bool toUtf16(std::string_view utf8, std::wstring* wide)
{
    return widen(CP_UTF8, utf8, wide);
}

bool toUtf8(const std::wstring& wide, std::string* utf8)
{
    return narrow(CP_UTF8, wide, utf8);
}

bool cp932ToUtf16(std::string_view cp932, std::wstring* wide)
{
    return widen(shiftJisCodePage, cp932, wide);
}

// Code page 932 everywhere: a real console gets it in UTF-16 (writeBytes), a
// redirected one as it is, the same bytes as on other systems.
TextEncoding consoleEncoding(std::span<const char* const> /*texts*/)
{
    return TextEncoding::cp932;
}

int convertText(std::string_view utf8, TextEncoding target, std::string* converted)
{
    if (target == TextEncoding::utf8) {
        converted->assign(utf8);
        return 0;
    }
    std::wstring wide;
    if (!toUtf16(utf8, &wide) || !narrow(shiftJisCodePage, wide, converted))
        return errorOf(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
}

// The C library and the command line speak the ANSI code page.
int convertFromLocale(std::string_view text, std::string* utf8)
{
    std::wstring wide;
    return widen(CP_ACP, text, &wide) && toUtf8(wide, utf8) ? 0 : errorOf(ERROR_NO_UNICODE_TRANSLATION);
}
