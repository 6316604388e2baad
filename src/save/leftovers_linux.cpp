#include "save/hidden_name.h"
#include "save/save_linux.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether a directory entry is named as a run names the hidden files of one of the names.
bool isHiddenFileOf(std::string_view entry, const std::vector<std::string>& names)
{
    return std::any_of(names.begin(), names.end(),
                       [entry](const std::string& name) { return isHiddenNameOf<char>(entry, name); });
}

// Opens the regular file at the name for reading, or returns -1. The name is
// only taken hold of (O_PATH) and examined first, so that a FIFO or a device
// swapped in for the file is never opened.
int openLeftover(const char* name)
{
    int held = open(name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (held == -1)
        return -1;
    struct stat status {};
    int file = -1;
    // Opened again through the descriptor, not the name: the same file.
    if (fstat(held, &status) == 0 && S_ISREG(status.st_mode))
        file = open(("/proc/self/fd/" + std::to_string(held)).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    close(held);
    return file;
}

} // namespace

void removeLeftovers(std::span<const char* const> utf8Names, TextEncoding nameEncoding)
{
    std::vector<std::string> names;
    for (const char* utf8Name : utf8Names) {
        std::string name;
        if (convertText(utf8Name, nameEncoding, &name) == 0)
            names.push_back(std::move(name));
    }
    DIR* directory = opendir(".");
    if (directory == nullptr)
        return;
    while (const dirent* entry = readdir(directory)) {
        const char* name = entry->d_name;
        if (!isHiddenFileOf(name, names))
            continue;
        int file = openLeftover(name);
        if (file == -1)
            continue;
        // Only where the lock is had: a file system without locks cannot tell
        // a file nobody holds.
        if (lockFile(file, F_RDLCK) == 0 && namesFile(name, file))
            unlink(name);
        close(file);
    }
    closedir(directory);
}
