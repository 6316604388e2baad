#pragma once

// What the Windows halves of the results file's replacement share.
// replacement_windows.cpp decides between the content taking the name, a
// rewrite in place and a refusal; content_files_windows.cpp creates the
// content's own file, marked for deletion, and removes those that killed
// runs left; rewrite_windows.cpp copies the content into the earlier file.

#include "platform/win32.h"

#include <string>

// Sets or clears the file's mark for deletion, which Windows acts on with the
// file's last handle. Returns 0 or the Win32 error of the failure.
DWORD markForDeletion(HANDLE file, bool marked);

// Creates a new file for the content in the given directory (its path ends
// in a separator), shared with no one until it is complete, and marked for
// deletion; *file takes its handle and *path its path. Returns 0 or the
// Win32 error of the failure.
DWORD createContent(const std::wstring& directory, const std::wstring& fileName, HANDLE* file, std::wstring* path);

// The same in the user's temporary directory.
DWORD createInTemporaryDirectory(const std::wstring& fileName, HANDLE* file, std::wstring* path);

// Copies the complete content from its file over the earlier file's own,
// open for writing at `earlier`, which keeps its identity and all that was
// set on it. Returns 0 or the Win32 error of the failure; *damaged tells
// whether the copy had begun when a failure came. Where the space cannot be
// had, the earlier file stays whole.
DWORD rewriteInPlace(HANDLE content, HANDLE earlier, bool* damaged);
