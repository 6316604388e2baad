/*
 * Runs the dialogue inside the test process and collects what it leaves behind. A run enters the
 * given directory, feeds the answers through a stream, captures both outputs in memory files,
 * lists the directory and then returns to the previous one. The working directory belongs to the
 * whole process, so runs must not overlap. The other helpers read files, metadata and folders for
 * the tests to compare.
 */
#include "support/dialogue_harness.h"

#include "dialogue/run.h"
#include "support/iconv_reference.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Everything written to a file in memory, which is closed.
std::string writtenText(int file)
{
    std::string text = descriptorText(file);
    close(file);
    return text;
}

} // namespace

std::string descriptorText(int descriptor)
{
    std::string text;
    char buffer[65536];
    // Reading at an explicit offset starts from byte 0 although writing left the descriptor's own
    // position at the end, and it leaves that position alone.
    for (ssize_t got; (got = pread(descriptor, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

std::map<std::string, std::string> directoryListing(const fs::path& directory)
{
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(directory)) {
        // The link test comes first because is_regular_file follows links and would show the
        // target's bytes instead.
        std::string shown = entry.is_symlink()  ? "link to " + fs::read_symlink(entry.path()).string()
            : entry.is_regular_file()           ? readFile(entry.path())
                                                : "not a regular file";
        entries[entry.path().filename().string()] = shown;
    }
    return entries;
}

std::map<std::string, std::string> fileMetadata(const fs::path& file)
{
    struct stat status {};
    if (lstat(file.c_str(), &status) != 0)
        return {};
    char mode[16];
    // The mask drops the file type bits: 0100644 becomes "0644".
    std::snprintf(mode, sizeof mode, "%04o", status.st_mode & 07777);
    std::map<std::string, std::string> metadata{
        {"owner", std::to_string(status.st_uid) + ":" + std::to_string(status.st_gid)}, {"mode", mode}};
    char names[65536];
    ssize_t listed = llistxattr(file.c_str(), names, sizeof names);
    // The names lie end to end, each closed by a NUL, so a step is the name's length plus one. A
    // failed listing gives -1, counted as 0, and adds nothing.
    for (const char* name = names; name < names + (listed > 0 ? listed : 0); name += std::strlen(name) + 1) {
        char value[65536];
        ssize_t size = lgetxattr(file.c_str(), name, value, sizeof value);
        metadata[name] = size >= 0 ? std::string(value, static_cast<std::size_t>(size)) : "unreadable";
    }
    return metadata;
}

std::string readFile(const fs::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

ino_t inodeOf(const fs::path& file)
{
    struct stat status {};
    return lstat(file.c_str(), &status) == 0 ? status.st_ino : 0;
}

fs::path testFolder()
{
    // Worked out once per process; if it throws, the next call tries again.
    static const fs::path folder = [] {
        const char* record = std::getenv("WEEKDAY_TEST_FOLDER_RECORD");
        if (record == nullptr)
            return fs::temp_directory_path();
        std::string path;
        std::getline(std::ifstream(record), path);
        if (path.empty())
            throw std::runtime_error(std::string("no folder for the tests named in ") + record);
        return fs::path(path);
    }();
    return folder;
}

fs::path makeTemporaryDirectory()
{
    // mkdtemp replaces the six X's in place, so the pattern becomes the folder's name.
    std::string pattern = (testFolder() / "weekday-search-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary directory");
    return pattern;
}

DialogueRun runDialogueIn(const fs::path& directory, const std::string& input, TextEncoding consoleEncoding,
                          std::size_t blockSize)
{
    fs::path before = fs::current_path();
    fs::current_path(directory);

    // fmemopen wants a writable buffer, which must live until the stream is closed. It may refuse
    // a size of zero, so empty input reads /dev/null.
    std::string inputCopy = input;
    std::FILE* in = inputCopy.empty() ? std::fopen("/dev/null", "r")
                                      : fmemopen(inputCopy.data(), inputCopy.size(), "r");
    // Kept in memory, the captured outputs never show up in the directory listing.
    int console = memfd_create("console", MFD_CLOEXEC);
    int errors = memfd_create("errors", MFD_CLOEXEC);
    if (in == nullptr || console == -1 || errors == -1)
        throw std::runtime_error("cannot open the run's streams");

    DialogueRun run{};
    run.status = runSearch(in, console, errors, consoleEncoding, blockSize);
    std::fclose(in);
    run.console = writtenText(console);
    run.errors = writtenText(errors);
    run.files = directoryListing(directory);

    fs::current_path(before);
    return run;
}

DialogueRun runDialogue(const std::string& input, TextEncoding consoleEncoding)
{
    fs::path directory = makeTemporaryDirectory();
    DialogueRun run = runDialogueIn(directory, input, consoleEncoding);
    // By now the run has gone back to the earlier working directory, so the current one is not
    // deleted.
    fs::remove_all(directory);
    return run;
}

std::string asResultsFileBytes(const std::string& utf8)
{
    std::string lines;
    // Adding CR after the conversion is sound because no second byte of a CP932 pair is 0x0A:
    // "a\nb" becomes 61 0D 0A 62.
    for (char c : iconvCp932(utf8)) {
        if (c == '\n')
            lines += '\r';
        lines += c;
    }
    return lines;
}
