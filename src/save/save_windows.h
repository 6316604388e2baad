#pragma once

// What the Windows halves of the results file's replacement share.
// replacement_windows.cpp decides between the content taking the name, a
// rewrite in place and a refusal; content_files_windows.cpp creates the
// content's own file, marked for deletion, and removes those that killed
// runs left; rewrite_windows.cpp writes the content into the earlier file.

#include "platform/win32.h"

#include <string>
#include <string_view>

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

// Reads the whole content from its file's start. Returns 0 or the Win32 error
// of the failure.
DWORD readContent(HANDLE content, std::string* bytes);

// Writes the complete content into the earlier file open for writing at
// `earlier`, over its own bytes, and cuts the file to the content's length:
// it keeps its identity and all that was set on it. Returns 0 or the Win32
// error of the failure. The space for the content is set aside first where
// the file system can; then the whole content goes in one write from the
// start. Where no space can be set aside, the part beyond the earlier file's
// end is written first, and only then the earlier file's own bytes: a disk
// without room leaves the earlier file whole, cut back to its length. Only a
// failure once its own bytes are being overwritten (an I/O error) can leave
// it neither the earlier file nor the new one: *damaged says so. A kill can
// leave the same: in the middle of the one large write, part new and the
// rest old; before the cut, the new content followed by the earlier bytes
// beyond its length; where no space could be set aside, between the two
// writes too, new beyond the earlier end and old before it. A power cut
// before the flush at the end can leave any mix of the two.
DWORD rewriteInPlace(std::string_view content, HANDLE earlier, bool* damaged);
