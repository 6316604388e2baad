#include "save/save_linux.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

// Everything is read and given through descriptors: no name is looked up
// twice, so nothing can be swapped in between.

namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;

// The value of a file's extended attribute, or without a name the list of
// its attributes' names, each ended by a null: none where the file system
// keeps none. Asked for its size, then for itself, again should it have
// grown meanwhile. Returns 0 or the errno of the failure.
int readAttribute(int file, const char* name, std::string* bytes)
{
    for (;;) {
        ssize_t size = name != nullptr ? fgetxattr(file, name, nullptr, 0) : flistxattr(file, nullptr, 0);
        if (size < 0 && name == nullptr && errno == ENOTSUP)
            size = 0;
        if (size < 0)
            return errno;
        bytes->resize(static_cast<std::size_t>(size));
        if (size == 0)
            return 0;
        ssize_t got = name != nullptr ? fgetxattr(file, name, bytes->data(), bytes->size())
                                      : flistxattr(file, bytes->data(), bytes->size());
        if (got >= 0) {
            bytes->resize(static_cast<std::size_t>(got));
            return 0;
        }
        if (errno != ERANGE)
            return errno;
    }
}

const std::string* valueOf(const Attributes& attributes, const std::string& name)
{
    auto found = std::find_if(attributes.begin(), attributes.end(),
                              [&name](const auto& attribute) { return attribute.first == name; });
    return found != attributes.end() ? &found->second : nullptr;
}

} // namespace

int readMetadata(int file, Metadata* metadata)
{
    struct stat status {};
    if (fstat(file, &status) != 0)
        return errno;
    metadata->owner = status.st_uid;
    metadata->group = status.st_gid;
    metadata->mode = status.st_mode & 07777;
    metadata->attributes.clear();
    std::string names;
    if (int error = readAttribute(file, nullptr, &names))
        return error;
    for (const char* name = names.c_str(); name < names.c_str() + names.size(); name += std::strlen(name) + 1) {
        std::string value;
        int error = readAttribute(file, name, &value);
        // Taken away since the list was read.
        if (error == ENODATA)
            continue;
        if (error != 0)
            return error;
        metadata->attributes.emplace_back(name, std::move(value));
    }
    return 0;
}

int giveMetadata(int file, const Metadata& wanted)
{
    Metadata present;
    if (int error = readMetadata(file, &present))
        return error;
    // The owner first: changing it clears the set-user-ID and set-group-ID
    // bits, which the mode then brings back.
    if ((present.owner != wanted.owner || present.group != wanted.group)
        && fchown(file, wanted.owner, wanted.group) != 0)
        return errno;
    for (const auto& [name, value] : wanted.attributes) {
        // One that is equal already is left alone: a security label the
        // system gave both alike needs no permission to relabel.
        const std::string* current = valueOf(present.attributes, name);
        if ((current == nullptr || *current != value)
            && fsetxattr(file, name.c_str(), value.data(), value.size(), 0) != 0)
            return errno;
    }
    // A new file may have been given some of its own: an ACL from the
    // directory's default one, say.
    for (const auto& attribute : present.attributes)
        if (valueOf(wanted.attributes, attribute.first) == nullptr && fremovexattr(file, attribute.first.c_str()) != 0)
            return errno;
    struct stat now {};
    if (fchmod(file, wanted.mode) != 0 || fstat(file, &now) != 0)
        return errno;
    bool given = now.st_uid == wanted.owner && now.st_gid == wanted.group && (now.st_mode & 07777) == wanted.mode;
    return given ? 0 : EPERM;
}

bool cannotBeGiven(int error)
{
    // EINVAL: an attribute the file system does not take. ENOTSUP is
    // EOPNOTSUPP on Linux.
    return error == EPERM || error == EACCES || error == EOPNOTSUPP || error == EINVAL;
}
