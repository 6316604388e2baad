#pragma once

// What the Linux halves of the save share. At the moment of the move the
// content stands beside the results file under a hidden name, ".NAME.PID-N",
// locked by its writer for as long as it lives: a hidden file that another
// run can lock was left by a killed run.

#include "save/save.h"

#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

// Failed at the given step, or not at all where error is 0.
inline SaveOutcome outcome(int error, SaveStep step)
{
    return {error, error != 0 ? step : SaveStep::none};
}

// metadata_linux.cpp

// What an owner sets on a file: its owner, group, permission bits and
// extended attributes, the ACL (system.posix_acl_access) among them.
struct Metadata {
    uid_t owner;
    gid_t group;
    mode_t mode; // permission bits with set-user-ID, set-group-ID and sticky
    std::vector<std::pair<std::string, std::string>> attributes; // name, value
};

// Reads what is set on the file open at `file`. Returns 0 or the errno of the failure.
int readMetadata(int file, Metadata* metadata);

// Gives the file open at `file` exactly the metadata given, taking away the
// attributes it should not have. Returns 0 or the errno of the failure; EPERM
// too where the system drops a bit without a word (set-group-ID for a group
// the runner is not in).
int giveMetadata(int file, const Metadata& wanted);

// Whether an error of readMetadata or giveMetadata says that the metadata
// cannot be given, as opposed to a failure of the system (a full disk, an I/O error).
bool cannotBeGiven(int error);

// content_linux.cpp, also for leftovers_linux.cpp and save_linux.cpp

// Creates an unnamed file in the working directory with what a plain create
// would give it. Returns its descriptor, or -1 with errno set.
int createUnnamed();

// Takes an open file description lock (F_RDLCK or F_WRLCK) on the whole
// file. Returns 0, or the errno where another holds it or the file system keeps no locks.
int lockFile(int file, short type);

// Whether the name in the working directory still stands for the file open at `file`.
bool namesFile(const char* name, int file);

// The file holding the content at the move: the unnamed file itself, or a
// hidden file made now for the content waiting in memory. Returns its
// descriptor, or -1 with errno set; *made tells whether the file to take the
// name was had at all.
int contentFile(int content, bool unnamed, const std::string& name, std::string* hidden, bool* made);

// Gives the content's file what a plain create gives a new file, the umask or
// the directory's default ACL applied by the kernel: the unnamed file's own
// (*created, read when it was made); a hidden one takes it from an empty file
// made for the purpose. Returns 0 or the errno of the failure.
int giveNewFileMetadata(int file, bool unnamed, const std::string& name, Metadata* created);

// Gives the unnamed file open at `content` a hidden name beside the results
// file; *hidden takes it. Returns 0 or the errno of the failure.
int nameUnnamed(int content, const std::string& name, std::string* hidden);

// Brings the file's content to the disk. Returns 0 or the errno of the failure.
int syncFile(int file);

// Reads the whole content from its file's start. Returns 0 or the errno of the failure.
int readContent(int content, std::string* bytes);

// Writes the bytes into the file from the given offset on. Returns 0 or the errno of the failure.
int writeContent(int file, std::string_view bytes, off_t at);

// rewrite_linux.cpp

// Writes the complete content into the earlier file open for writing at
// `earlier`, which keeps its identity and all that was set on it, and
// releases both descriptors; *content becomes -1.
SaveOutcome rewriteInPlace(int* content, int earlier);
