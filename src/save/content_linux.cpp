#include "save/save.h"
#include "save/save_linux.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// At the moment of the move the content stands beside the results file under
// a hidden name of its own, ".NAME.PID-N": the process number keeps two runs
// apart, the attempt number steps past a name that stands already. Its
// writer holds it locked (an open file description lock, which the system
// lets go with the process) for as long as it lives. A run that finds such a
// file it can lock therefore knows that its writer is gone, killed between
// naming it and moving it, and removes it.

namespace {

int lock(int file, short type)
{
    struct flock whole {};
    whole.l_type = type;
    whole.l_whence = SEEK_SET;
    return fcntl(file, F_OFD_SETLK, &whole) == 0 ? 0 : errno;
}

// Whether the name in the working directory still stands for the file open at `file`.
bool namesFile(const char* name, int file)
{
    struct stat named {};
    struct stat opened {};
    return fstatat(AT_FDCWD, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(file, &opened) == 0
        && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

std::string prefixOf(const std::string& name)
{
    return "." + name + "." + std::to_string(getpid()) + "-";
}

bool isDigits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Whether a directory entry is named as a run names the hidden files of one of the names.
bool isHiddenFileOf(std::string_view entry, const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        if (entry.size() <= name.size() + 2 || entry[0] != '.' || entry.substr(1, name.size()) != name
            || entry[name.size() + 1] != '.')
            continue;
        std::string_view numbers = entry.substr(name.size() + 2);
        std::size_t dash = numbers.find('-');
        if (dash != std::string_view::npos && isDigits(numbers.substr(0, dash)) && isDigits(numbers.substr(dash + 1)))
            return true;
    }
    return false;
}

// Opens the regular file at the name for reading, or returns -1. The name is
// first only taken hold of (O_PATH), which opens nothing, and examined: a
// FIFO or a device that someone swapped in for the file is never opened.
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

int lockContent(int file)
{
    return lock(file, F_WRLCK);
}

int createHidden(const std::string& name, std::string* hidden)
{
    std::string prefix = prefixOf(name);
    for (unsigned attempt = 0;; ++attempt) {
        *hidden = prefix + std::to_string(attempt);
        // Private from its first byte, whatever the umask: others may not
        // even open it before it holds the earlier file's permissions.
        int file = open(hidden->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file == -1 && errno == EEXIST)
            continue;
        if (file == -1)
            return -1;
        // A run removing what killed runs left may have taken it in the
        // instant before it was locked: it is that run's to remove then.
        int error = lockContent(file);
        if ((error == 0 || (error != EAGAIN && error != EACCES)) && namesFile(hidden->c_str(), file))
            return file;
        close(file);
    }
}

int nameUnnamed(int content, const std::string& name, std::string* hidden)
{
    std::string prefix = prefixOf(name);
    std::string link = "/proc/self/fd/" + std::to_string(content);
    for (unsigned attempt = 0;; ++attempt) {
        *hidden = prefix + std::to_string(attempt);
        if (linkat(AT_FDCWD, link.c_str(), AT_FDCWD, hidden->c_str(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        if (errno != EEXIST)
            return errno;
    }
}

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
        if (lock(file, F_RDLCK) == 0 && namesFile(name, file))
            unlink(name);
        close(file);
    }
    closedir(directory);
}
