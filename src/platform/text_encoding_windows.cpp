#include "platform/text_encoding.h"

#include "platform/win32.h"

#include <climits>
#include <io.h>

namespace {

constexpr UINT shiftJisCodePage = 932;

// Without best fit a character the code page lacks becomes the default
// character, which is then reported instead of written as a look-alike.
bool toCp932(const std::wstring& wide, std::string* converted)
{
    converted->clear();
    if (wide.empty())
        return true;
    int size = static_cast<int>(wide.size());
    BOOL usedDefault = FALSE;
    int length = WideCharToMultiByte(shiftJisCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0, nullptr,
                                     &usedDefault);
    if (length == 0 || usedDefault)
        return false;
    converted->resize(static_cast<std::size_t>(length));
    return WideCharToMultiByte(shiftJisCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), size, converted->data(), length,
                               nullptr, &usedDefault) == length
        && !usedDefault;
}

HANDLE handleOf(int descriptor)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)); // NOLINT(performance-no-int-to-ptr)
}

// The console behind a descriptor, or null when the descriptor goes elsewhere.
HANDLE consoleOf(int descriptor)
{
    HANDLE handle = handleOf(descriptor);
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// The console API takes UTF-16 and shows it whatever the console's code page.
int writeConsole(HANDLE console, std::string_view utf8)
{
    std::wstring wide;
    if (!toUtf16(utf8, &wide))
        return EILSEQ;
    for (std::size_t done = 0; done < wide.size();) {
        DWORD written = 0;
        auto count = static_cast<DWORD>(wide.size() - done);
        if (!WriteConsoleW(console, wide.data() + done, count, &written, nullptr))
            return errnoOf(GetLastError());
        if (written == 0)
            return EIO;
        done += written;
    }
    return 0;
}

} // namespace

bool toUtf16(std::string_view utf8, std::wstring* wide)
{
    wide->clear();
    if (utf8.empty())
        return true;
    if (utf8.size() > INT_MAX)
        return false;
    int size = static_cast<int>(utf8.size());
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (length == 0)
        return false;
    wide->resize(static_cast<std::size_t>(length));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide->data(), length) == length;
}

TextEncoding consoleEncoding()
{
    return consoleOf(1) != nullptr ? TextEncoding::wideConsole : TextEncoding::cp932;
}

int convertText(std::string_view utf8, TextEncoding target, std::string* converted)
{
    if (target == TextEncoding::utf8) {
        converted->assign(utf8);
        return 0;
    }
    std::wstring wide;
    return toUtf16(utf8, &wide) && toCp932(wide, converted) ? 0 : EILSEQ;
}

int writeEncoded(int descriptor, TextEncoding encoding, std::string_view utf8)
{
    if (encoding == TextEncoding::wideConsole) {
        if (HANDLE console = consoleOf(descriptor))
            return writeConsole(console, utf8);
    }
    if (encoding == TextEncoding::utf8)
        return writeBytes(descriptor, utf8);
    std::string bytes;
    if (int error = convertText(utf8, encoding, &bytes))
        return error;
    return writeBytes(descriptor, bytes);
}

int writeBytes(int descriptor, std::string_view bytes)
{
    HANDLE handle = handleOf(descriptor);
    if (handle == INVALID_HANDLE_VALUE)
        return EBADF;
    while (!bytes.empty()) {
        DWORD written = 0;
        auto count = static_cast<DWORD>(bytes.size() < 0x40000000 ? bytes.size() : 0x40000000);
        if (!WriteFile(handle, bytes.data(), count, &written, nullptr))
            return errnoOf(GetLastError());
        if (written == 0)
            return EIO;
        bytes.remove_prefix(written);
    }
    return 0;
}
