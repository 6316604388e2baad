#include "platform/streams.h"

#include "platform/win32.h"

#include <cstdlib>
#include <io.h>

namespace {

// A console shows code page 932 text whatever its own code page once it is
// handed over in UTF-16, through the console's own API.
int writeConsole(HANDLE console, std::string_view cp932)
{
    std::wstring wide;
    if (!cp932ToUtf16(cp932, &wide))
        return errorOf(ERROR_NO_UNICODE_TRANSLATION);
    for (std::size_t done = 0; done < wide.size();) {
        DWORD written = 0;
        auto count = static_cast<DWORD>(wide.size() - done);
        if (!WriteConsoleW(console, wide.data() + done, count, &written, nullptr))
            return errorOf(GetLastError());
        if (written == 0)
            return errorOf(ERROR_WRITE_FAULT);
        done += written;
    }
    return 0;
}

} // namespace

int writeBytes(int descriptor, std::string_view bytes)
{
    auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)); // NOLINT(performance-no-int-to-ptr)
    if (handle == INVALID_HANDLE_VALUE)
        return errorOf(ERROR_INVALID_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode))
        return writeConsole(handle, bytes);
    while (!bytes.empty()) {
        DWORD written = 0;
        auto count = static_cast<DWORD>(bytes.size() < 0x40000000 ? bytes.size() : 0x40000000);
        if (!WriteFile(handle, bytes.data(), count, &written, nullptr))
            return errorOf(GetLastError());
        if (written == 0)
            return errorOf(ERROR_WRITE_FAULT);
        bytes.remove_prefix(written);
    }
    return 0;
}

// Taken as apart: at Windows' console, where the two meet, the keys that end
// the input (Ctrl+Z and Enter) are shown with their line end, so a message
// starts on a line of its own already.
bool sameStream(int /*first*/, int /*second*/)
{
    return false;
}

// Nothing to wait for here: the C library's reads on Windows wait for input themselves.
int readByte(std::FILE* stream)
{
    return std::getc(stream);
}

// The C runtime keeps the Win32 error its failed read saw in _doserrno. It has
// none for a descriptor without a handle (EBADF), nor for a failure of its own.
int lastReadError()
{
    if (_doserrno != 0)
        return errorOf(_doserrno);
    return errorOf(errno == EBADF ? ERROR_INVALID_HANDLE : ERROR_READ_FAULT);
}
