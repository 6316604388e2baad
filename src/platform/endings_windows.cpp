#include "platform/endings.h"
#include "platform/replacement.h"

#include "platform/win32.h"

#include <atomic>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <windows.h>

namespace {

// Written before the file is created, so that the handler only has to remove it.
wchar_t temporaryName[MAX_PATH];
std::atomic<bool> temporaryExists{false};
std::wstring finalName;

// Runs on a thread of its own when the user presses Ctrl+C or Ctrl+Break or
// closes the console window. A file opened with FILE_SHARE_DELETE can be
// deleted while the run still writes it: it goes when the process ends,
// which the default handler, called next, sees to.
BOOL WINAPI removeTemporaryAndEnd(DWORD event)
{
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
        if (temporaryExists.exchange(false))
            DeleteFileW(temporaryName);
    }
    return FALSE;
}

void removeTemporary()
{
    if (temporaryExists.exchange(false))
        DeleteFileW(temporaryName);
}

} // namespace

void prepareEndings()
{
    SetConsoleCtrlHandler(removeTemporaryAndEnd, TRUE);
}

// Windows names files in UTF-16, so the name needs no code page at all.
Prepared prepareReplacement(std::string_view utf8Name, TextEncoding /*nameEncoding*/)
{
    std::wstring name;
    if (!toUtf16(utf8Name, &name))
        return {-1, EILSEQ, false};
    // The move at the end would fail on a directory; better to say so now.
    DWORD standing = GetFileAttributesW(name.c_str());
    if (standing != INVALID_FILE_ATTRIBUTES && (standing & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return {-1, EISDIR, false};
    finalName = name;
    // Beside the results file; the process number keeps two runs apart, the
    // attempt number steps past what a killed run left behind.
    for (int attempt = 0;; ++attempt) {
        std::wstring temporary =
            L"." + name + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(attempt);
        if (temporary.size() >= MAX_PATH)
            return {-1, ENAMETOOLONG, false};
        std::wmemcpy(temporaryName, temporary.c_str(), temporary.size() + 1);
        HANDLE file = CreateFileW(temporaryName, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS || attempt == 99)
                return {-1, errnoOf(error), false};
            continue;
        }
        temporaryExists = true;
        int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
        if (descriptor == -1) {
            CloseHandle(file);
            removeTemporary();
            return {-1, EMFILE, false};
        }
        return {descriptor, 0, false};
    }
}

Committed commitReplacement(int descriptor)
{
    // On the disk before the name points at it, so that a crash soon after
    // cannot leave an empty file where the earlier one stood.
    auto file = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)); // NOLINT(performance-no-int-to-ptr)
    int error = FlushFileBuffers(file) ? 0 : errnoOf(GetLastError());
    if (_close(descriptor) != 0 && error == 0)
        error = errno;
    if (error == 0) {
        if (MoveFileExW(temporaryName, finalName.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            temporaryExists = false;
        else
            error = errnoOf(GetLastError());
    }
    if (error != 0)
        removeTemporary();
    return {error, false};
}

void discardReplacement(int descriptor)
{
    _close(descriptor);
    removeTemporary();
}
