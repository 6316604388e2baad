#include "save/save.h"

#include "platform/endings.h"
#include "platform/streams.h"
#include "save/save_windows.h"

#include <fcntl.h>
#include <io.h>
#include <string>

// The content is written to a file of its own, marked for deletion until it
// takes the name, so that Windows removes it with the process however that
// ends, killed outright included. It takes the name through ReplaceFileW,
// which keeps what was set on the earlier file (attributes, ACLs, creation
// time). The earlier file is rewritten in place instead where a file moved
// over the name could not be the same file (it has other names), or where
// the directory takes no new file, the content then waiting in the temporary
// directory. Which decides on a fresh look at the name when the run saves.

namespace {

// About as long as the scanners and indexers that open files briefly hold them.
constexpr ULONGLONG inUseWait = 2000;

struct Content {
    HANDLE file;
    std::wstring path;  // the content's own file
    std::wstring name;  // the results file's full path
    bool inTemporary;   // waits in the temporary directory, the results file's taking no new file
};

Content content{INVALID_HANDLE_VALUE, {}, {}, false};

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool inUse(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED
        || error == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

// Tries again while another program holds the file, until the deadline.
template <typename Attempt>
DWORD whileInUse(ULONGLONG deadline, Attempt attempt)
{
    for (;;) {
        DWORD error = attempt();
        if (!inUse(error) || GetTickCount64() >= deadline)
            return error;
        Sleep(50);
    }
}

// The full path, which ReplaceFileW needs to find the directory; *fileName
// then marks where its last part starts.
DWORD fullPath(const std::wstring& name, std::wstring* path, std::size_t* fileName)
{
    wchar_t* last = nullptr;
    DWORD length = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    path->resize(length);
    if (length == 0 || GetFullPathNameW(name.c_str(), length, path->data(), &last) != length - 1 || last == nullptr)
        return GetLastError() != 0 ? GetLastError() : ERROR_INVALID_NAME;
    path->resize(length - 1);
    *fileName = static_cast<std::size_t>(last - path->data());
    return 0;
}

// Sharing everything, so that opening it disturbs no other program.
DWORD openForWriting(const std::wstring& name, HANDLE* file)
{
    *file = CreateFileW(name.c_str(), GENERIC_WRITE, shareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    return *file != INVALID_HANDLE_VALUE ? 0 : GetLastError();
}

// Whether the runner may write the earlier file: 0, or why it may not, or
// why that could not be asked. The read-only attribute forbids it to
// everyone, the ACL to some, and opening the file is the one way to ask the
// ACL. A file held by another program may be free by the end of the run, and
// one removed meanwhile no longer stands in the way.
DWORD writable(const std::wstring& name, DWORD attributes)
{
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return ERROR_ACCESS_DENIED;
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD error = openForWriting(name, &file);
    if (error == 0)
        CloseHandle(file);
    bool untold = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_FILE_NOT_FOUND;
    return untold ? 0 : error;
}

// What stands at the results file's name, as far as the save is concerned.
struct Standing {
    SaveOutcome failure; // why the content cannot go there, with the step that fails as the run starts
    bool earlier;        // a file stands there
    DWORD links;         // its number of names
};

// Looks at the name, asking the file system itself each time. What decides
// between a move and a rewrite in place is never guessed: a failed look is a
// failure.
Standing examine()
{
    HANDLE file = CreateFileW(content.name.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return {outcome(error == ERROR_FILE_NOT_FOUND ? 0 : error, SaveStep::create), false, 0};
    }
    BY_HANDLE_FILE_INFORMATION standing{};
    DWORD error = GetFileInformationByHandle(file, &standing) ? 0 : GetLastError();
    CloseHandle(file);
    if (error != 0)
        return {outcome(error, SaveStep::create), true, 0};
    // Neither a move nor a rewrite in place could put a file there. Windows'
    // own word for a folder opened for writing or moved over is ERROR_ACCESS_DENIED.
    if ((standing.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return {outcome(ERROR_ACCESS_DENIED, SaveStep::create), true, 0};
    error = writable(content.name, standing.dwFileAttributes);
    if (error != 0) {
        bool refused = error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT;
        return {outcome(error, refused ? SaveStep::write : SaveStep::create), true, 0};
    }
    return {{0, SaveStep::none}, true, standing.nNumberOfLinks};
}

// Whether another program holds the earlier file in a way that keeps it from
// being replaced; an absent file keeps nothing.
DWORD heldElsewhere()
{
    HANDLE file = CreateFileW(content.name.c_str(), DELETE, shareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : GetLastError();
    CloseHandle(file);
    return 0;
}

// The complete content takes the name. Without an earlier file, or once a
// failed replacement has removed it, the content is moved there instead.
DWORD takeName()
{
    if (ReplaceFileW(content.name.c_str(), content.path.c_str(), nullptr, 0, nullptr, nullptr))
        return 0;
    DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_UNABLE_TO_MOVE_REPLACEMENT)
        return error;
    DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    return MoveFileExW(content.path.c_str(), content.name.c_str(), flags) ? 0 : GetLastError();
}

// How the content takes the name.
enum class Route {
    move,    // its own file takes the name, through ReplaceFileW where an earlier file stands
    inPlace, // written into the earlier file itself
};

// The one place the route is decided, on what stands at the name when the
// run saves. A file with other names too stays one file only when written in
// place; a content in the temporary directory cannot take the place of a file
// in a directory that takes no new one.
Route routeFor(const Standing& standing)
{
    return standing.earlier && (standing.links > 1 || content.inTemporary) ? Route::inPlace : Route::move;
}

// The content's file loses its hidden attribute and its mark and takes the
// name, and its descriptor is released; whatever fails, no file is left
// beside the results file.
DWORD moveOver(int* descriptor, ULONGLONG deadline)
{
    // On the disk before the name points at it, so that a crash soon after
    // cannot leave an empty file where the earlier one stood.
    DWORD error = syncFile(content.file);
    // While the run waits for the earlier file to be let go, the content keeps its mark.
    if (error == 0)
        error = whileInUse(deadline, heldElsewhere);
    if (error == 0)
        error = unhide(content.file);
    if (error == 0)
        error = markForDeletion(content.file, false);
    _close(*descriptor);
    *descriptor = -1;
    if (error == 0) {
        error = whileInUse(deadline, takeName);
        if (error != 0)
            DeleteFileW(content.path.c_str());
    }
    return error;
}

// Writes the complete content into the earlier file itself.
SaveOutcome rewrite(int* descriptor, ULONGLONG deadline)
{
    HANDLE earlier = INVALID_HANDLE_VALUE;
    if (DWORD error = whileInUse(deadline, [&earlier] { return openForWriting(content.name, &earlier); }))
        return outcome(error, SaveStep::write);
    return rewriteInPlace(descriptor, earlier);
}

// Creates the content's file for the results file of the given name.
SaveOutcome createContent(std::string_view utf8Name)
{
    std::wstring name;
    if (!toUtf16(utf8Name, &name))
        return outcome(ERROR_NO_UNICODE_TRANSLATION, SaveStep::create);
    std::size_t fileName = 0;
    if (DWORD error = fullPath(name, &content.name, &fileName))
        return outcome(error, SaveStep::create);
    // What would fail the save at its end is better said now; the end looks again.
    Standing standing = examine();
    if (standing.failure.error != 0)
        return standing.failure;
    std::wstring baseName = content.name.substr(fileName);
    content.inTemporary = false;
    DWORD error = createHidden(content.name.substr(0, fileName), baseName, &content.file, &content.path);
    if (error == ERROR_ACCESS_DENIED && standing.earlier) {
        content.inTemporary = true;
        error = createInTemporaryDirectory(baseName, &content.file, &content.path);
    }
    return outcome(error, SaveStep::create);
}

// Puts the complete content under the name by the route decided.
SaveOutcome complete(int* descriptor)
{
    Standing standing = examine();
    // However the look fails now, the content cannot take the name.
    if (standing.failure.error != 0)
        return {standing.failure.error, SaveStep::write};
    ULONGLONG deadline = GetTickCount64() + inUseWait;
    if (routeFor(standing) == Route::inPlace)
        return rewrite(descriptor, deadline);
    return outcome(moveOver(descriptor, deadline), SaveStep::write);
}

} // namespace

// Windows names files in UTF-16, so the name needs no code page at all.
int prepareSave(std::string_view utf8Name, TextEncoding /*nameEncoding*/, SaveOutcome* failure)
{
    *failure = createContent(utf8Name);
    if (failure->error != 0)
        return -1;
    int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(content.file), _O_WRONLY | _O_BINARY);
    if (descriptor == -1) {
        CloseHandle(content.file);
        *failure = outcome(ERROR_TOO_MANY_OPEN_FILES, SaveStep::create);
    }
    return descriptor;
}

SaveOutcome commitSave(int descriptor, std::string_view lastBytes)
{
    // From the content's last bytes on, an ending that comes lands once the
    // name holds the complete file, or still the earlier one; so does one
    // that comes while the commit waits for a file another program holds.
    holdEndings();
    int error = writeBytes(descriptor, lastBytes);
    SaveOutcome saved = error != 0 ? SaveOutcome{error, SaveStep::write} : complete(&descriptor);
    if (descriptor != -1)
        _close(descriptor);
    releaseEndings();
    return saved;
}

// The content goes with its last handle.
void discardSave(int descriptor)
{
    _close(descriptor);
}
