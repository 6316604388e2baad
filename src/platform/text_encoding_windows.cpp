#include "platform/text_encoding.h"

#include <cerrno>
#include <climits>
#include <io.h>
#include <windows.h>

namespace {

constexpr UINT shiftJisCodePage = 932;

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

// The console handle behind a stream, or null when the stream goes elsewhere.
HANDLE consoleOf(std::FILE* stream)
{
    auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))); // NOLINT(performance-no-int-to-ptr)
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
        if (!WriteConsoleW(console, wide.data() + done, count, &written, nullptr) || written == 0)
            return EIO;
        done += written;
    }
    return 0;
}

} // namespace

TextEncoding consoleEncoding()
{
    return consoleOf(stdout) != nullptr ? TextEncoding::wideConsole : TextEncoding::cp932;
}

bool convertText(std::string_view utf8, TextEncoding target, std::string* converted)
{
    if (target == TextEncoding::utf8) {
        converted->assign(utf8);
        return true;
    }
    std::wstring wide;
    return toUtf16(utf8, &wide) && toCp932(wide, converted);
}

// Windows names files in UTF-16, so the name needs no code page at all.
std::FILE* createFile(std::string_view utf8Name, TextEncoding /*nameEncoding*/)
{
    std::wstring name;
    if (!toUtf16(utf8Name, &name)) {
        errno = EILSEQ;
        return nullptr;
    }
    return _wfopen(name.c_str(), L"wb");
}

int writeEncoded(std::FILE* stream, TextEncoding encoding, std::string_view utf8)
{
    if (encoding == TextEncoding::wideConsole) {
        if (HANDLE console = consoleOf(stream))
            return writeConsole(console, utf8);
    }
    std::string bytes;
    if (!convertText(utf8, encoding, &bytes))
        return EILSEQ;
    return writeBytes(stream, bytes);
}
