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
// set on it. Returns 0 or the Win32 error of the failure. The space for the
// content is set aside first where the file system can, and the part beyond
// the earlier file's end written before anything else: a disk without room
// leaves the earlier file whole. Only a failure once the earlier file's own
// bytes are being overwritten can leave it neither the earlier file nor the
// new one: *damaged says so.
DWORD rewriteInPlace(HANDLE content, HANDLE earlier, bool* damaged);
