#pragma once

#include "dialogue/output.h"
#include "platform/text_encoding.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <sys/types.h>

// What one whole run left behind.
struct DialogueRun {
    int status;
    std::string console; // standard output, as bytes
    std::string errors;  // standard error, as bytes
    std::map<std::string, std::string> files; // the working directory afterwards: name to bytes
};

// Runs the program in a fresh, empty working directory on the given answers,
// with the clocks as last scripted. The directory stays current while the run
// lasts and is removed afterwards.
DialogueRun runDialogue(const std::string& input, TextEncoding consoleEncoding = TextEncoding::utf8);

// Like runDialogue, in a directory the caller prepared, with output sent on in
// blocks of the given size.
DialogueRun runDialogueIn(const std::filesystem::path& directory, const std::string& input,
                          TextEncoding consoleEncoding = TextEncoding::utf8,
                          std::size_t blockSize = defaultBlockSize);

// What a regular file open at the descriptor holds, from its start.
std::string descriptorText(int descriptor);

// What a directory holds: each name (as stored, bytes) to the file's bytes;
// links and other files by what they are.
std::map<std::string, std::string> directoryListing(const std::filesystem::path& directory);

// What a file carries besides its content, without following a link: its
// owner and group ("owner" as "user:group"), its permission and set-id bits
// ("mode", in octal) and each extended attribute by its name, the ACL
// (system.posix_acl_access) among them.
std::map<std::string, std::string> fileMetadata(const std::filesystem::path& file);

// A file's whole contents as bytes; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// The file's inode number, without following a link; 0 when there is none.
ino_t inodeOf(const std::filesystem::path& file);

// Where the tests make their folders. Under ctest, the one folder of its
// run, named in the file that WEEKDAY_TEST_FOLDER_RECORD gives, which ctest
// removes after the last test however each ended (failed, crashed, stopped
// at its timeout); run alone, the system's temporary folder.
std::filesystem::path testFolder();

// A fresh empty directory in the tests' folder.
std::filesystem::path makeTemporaryDirectory();

// The UTF-8 text in code page 932 with CR LF line ends, converted by iconv
// itself, as the results file must hold it.
std::string asResultsFileBytes(const std::string& utf8);
