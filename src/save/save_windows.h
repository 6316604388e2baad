#pragma once

// What the Windows halves of the save share, each named for its Linux half.
// They take Windows' handles and return its own error codes, which only the
// outcome of the save turns into the layer's error numbers.

#include "platform/win32.h"
#include "save/save.h"

#include <string>
#include <string_view>

// Failed at the given step with the given Win32 error, or not at all where it is 0.
inline SaveOutcome outcome(DWORD error, SaveStep step)
{
    return error == 0 ? SaveOutcome{0, SaveStep::none} : SaveOutcome{errorOf(error), step};
}

// content_windows.cpp, also for leftovers_windows.cpp

// Sets or clears the file's mark for deletion, which Windows acts on with the
// file's last handle. Returns 0 or the Win32 error of the failure.
DWORD markForDeletion(HANDLE file, bool marked);

// Creates the hidden file ".NAME.PID-N" for the content of the results file
// of the given name in the given directory (its path ends in a separator),
// shared with no one, marked for deletion and with the hidden attribute;
// *file takes its handle and *hidden its path. Returns 0 or the Win32 error
// of the failure. Unlike on Linux, not always beside the results file: where
// its directory takes no new file, in the temporary one.
DWORD createHidden(const std::wstring& directory, const std::wstring& name, HANDLE* file, std::wstring* hidden);

// Takes the hidden attribute away again, for the file that takes the results
// file's name. Returns 0 or the Win32 error of the failure.
DWORD unhide(HANDLE file);

// The same in the user's temporary directory.
DWORD createInTemporaryDirectory(const std::wstring& name, HANDLE* file, std::wstring* hidden);

// Reads the whole content from its file's start. Returns 0 or the Win32 error
// of the failure.
DWORD readContent(int content, std::string* bytes);

// Brings the file's content to the disk. Returns 0 or the Win32 error of the failure.
DWORD syncFile(HANDLE file);

// rewrite_windows.cpp

// Writes the complete content into the earlier file open for writing at
// `earlier`, over its own bytes, so that it keeps its identity and all that
// was set on it, and releases both; *content becomes -1. Unlike on Linux,
// `earlier` is a handle, which Windows' calls for a file's end and space take.
SaveOutcome rewriteInPlace(int* content, HANDLE earlier);
