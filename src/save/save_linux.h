#pragma once

// What the Linux halves of the results file's replacement share.
// replacement_linux.cpp decides between a move, a rewrite in place and a
// refusal; metadata_linux.cpp gives a file what was set on another;
// hidden_files_linux.cpp names, locks and removes the hidden files that hold
// the content at the moment of the move; content_linux.cpp carries the
// content's bytes to the hidden file or into the earlier file.

#include "save/save.h"

#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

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

// Gives the file open at `file` exactly the metadata given: the attributes it
// should not have are taken away. Returns 0, or the errno of the failure;
// EPERM too where the system drops a bit without a word (set-group-ID for a
// group the runner is not in).
int giveMetadata(int file, const Metadata& wanted);

// Whether an error of readMetadata or giveMetadata says that the metadata
// cannot be given (not permitted, not kept by the file system), as opposed to
// a failure of the system such as a full disk or an I/O error.
bool cannotBeGiven(int error);

// The permission bits a plain create (mode 0666) gives a new file in the
// working directory: those the umask leaves, or where the directory has a
// default ACL, those the ACL gives.
mode_t plainCreateMode();

// Locks the content's file for as long as the descriptor is open, so that no
// other run takes it for a killed run's. Returns 0, or the errno when the
// file system keeps no locks.
int lockContent(int file);

// Creates a hidden file beside the results file for its content, private to
// the runner, locked and named ".NAME.PID-N"; *hidden takes its name. Returns
// the descriptor, or -1 with errno set.
int createHidden(const std::string& name, std::string* hidden);

// Gives the unnamed file open at `content` a hidden name beside the results
// file; *hidden takes it. Returns 0 or the errno of the failure.
int nameUnnamed(int content, const std::string& name, std::string* hidden);

// Brings the file's content to the disk. Returns 0 or the errno of the failure.
int syncFile(int file);

// Reads the whole content from its file's start. Returns 0 or the errno of the failure.
int readContent(int content, std::string* bytes);

// Writes the bytes into the file from the given offset on. Returns 0 or the
// errno of the failure.
int writeContent(int file, std::string_view bytes, off_t at);

// Writes the complete content into the earlier file open for writing at
// `earlier`, which keeps its identity and all that was set on it, and
// releases both descriptors; *content becomes -1. The content is read into
// memory and its file released first. Where the file system can set the
// space for it aside, it is written in one call from the start and the file
// cut to its length: a disk without room fails the reservation and leaves
// the earlier file whole. Where it cannot, what goes beyond the earlier
// file's end is written before any of the earlier file's own bytes, so that
// a full disk still leaves the earlier file whole, cut back to its length.
// Only a failure once its own bytes are being overwritten (an I/O error, or
// a kill) can leave it neither the earlier file nor the new one: `damaged`
// says so.
Committed rewriteInPlace(int* content, int earlier);
