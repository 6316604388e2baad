// The save of the results file: written into a file without a name, which
// takes the results file's name only when complete and keeps what the owner
// set on the earlier file there, or is written into that file itself where a
// move would change what the name is.
#include "save/save.h"

#include "support/console_texts.h"
#include "support/dialogue_harness.h"
#include "support/iconv_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <vector>
#include <string>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const std::string& name = console::friday13FileName;
const std::string earlier = "an earlier run's file\r\n";

// Each test works in a fresh directory of its own, made current.
class Replacement : public testing::Test {
protected:
    void SetUp() override
    {
        before = fs::current_path();
        directory = makeTemporaryDirectory();
        fs::current_path(directory);
    }
    void TearDown() override
    {
        fs::current_path(before);
        fs::remove_all(directory);
    }

    std::map<std::string, std::string> listing() const { return directoryListing(directory); }

    fs::path before;
    fs::path directory;
};

int writeText(int descriptor, const std::string& text)
{
    return static_cast<std::size_t>(write(descriptor, text.data(), text.size())) == text.size() ? 0 : errno;
}

TEST_F(Replacement, CompleteFileTakesTheNameInTheChosenEncoding)
{
    const struct {
        TextEncoding encoding;
        std::string storedName;
    } cases[] = {
        {TextEncoding::utf8, name},
        {TextEncoding::cp932, iconvCp932(name)},
    };
    for (const auto& c : cases) {
        SaveOutcome prepared{};
        int descriptor = prepareSave(name, c.encoding, &prepared);
        ASSERT_NE(descriptor, -1) << std::strerror(prepared.error);
        // The last bytes follow what the run wrote as it went.
        ASSERT_EQ(writeText(descriptor, "a\n"), 0);
        EXPECT_EQ(commitSave(descriptor, "b").error, 0);
        EXPECT_EQ(listing(), (std::map<std::string, std::string>{{c.storedName, "a\nb"}}));
        fs::remove(c.storedName);
    }
}

TEST_F(Replacement, EarlierFileStaysUntilTheCommitAndAfterADiscard)
{
    std::ofstream(name, std::ios::binary) << earlier;
    SaveOutcome prepared{};
    int descriptor = prepareSave(name, TextEncoding::utf8, &prepared);
    ASSERT_NE(descriptor, -1) << std::strerror(prepared.error);
    ASSERT_EQ(writeText(descriptor, "half a run"), 0);

    // Meanwhile the unfinished content has no name, so that no one else can open it.
    EXPECT_EQ(listing(), (std::map<std::string, std::string>{{name, earlier}}));
    struct stat content {};
    ASSERT_EQ(fstat(descriptor, &content), 0);
    EXPECT_EQ(content.st_nlink, 0u);

    discardSave(descriptor);
    EXPECT_EQ(listing(), (std::map<std::string, std::string>{{name, earlier}}));
}

TEST_F(Replacement, CommitReplacesWhateverStandsAtTheNameButNeverFollowsIt)
{
    fs::path target = directory / "target";
    std::ofstream(target, std::ios::binary) << earlier;
    // A link, a dangling link and a FIFO, which a plain open would follow or wait on.
    const std::function<void()> standing[] = {
        [&] { fs::create_symlink(target, name); },
        [&] { fs::create_symlink(directory / "nowhere", name); },
        [&] { ASSERT_EQ(mkfifo(name.c_str(), 0644), 0); },
    };
    for (const auto& make : standing) {
        make();
        SaveOutcome prepared{};
        int descriptor = prepareSave(name, TextEncoding::utf8, &prepared);
        ASSERT_NE(descriptor, -1) << std::strerror(prepared.error);
        ASSERT_EQ(writeText(descriptor, "whole"), 0);
        EXPECT_EQ(commitSave(descriptor, {}).error, 0);
        EXPECT_EQ(listing(), (std::map<std::string, std::string>{{name, "whole"}, {"target", earlier}}));
        fs::remove(name);
    }
}

TEST_F(Replacement, CreatedWithThePermissionsOfAPlainCreate)
{
    for (mode_t mask : {022, 027, 077}) {
        mode_t previous = umask(mask);
        SaveOutcome prepared{};
        int descriptor = prepareSave(name, TextEncoding::utf8, &prepared);
        umask(previous);
        ASSERT_NE(descriptor, -1) << std::strerror(prepared.error);
        ASSERT_EQ(commitSave(descriptor, {}).error, 0);
        struct stat status {};
        ASSERT_EQ(stat(name.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask) << std::oct << mask;
        fs::remove(name);
    }
}

TEST_F(Replacement, ReportsWhyNoFileCanBeMadeAndLeavesNothing)
{
    fs::create_directory(name);
    SaveOutcome prepared{};
    EXPECT_EQ(prepareSave(name, TextEncoding::utf8, &prepared), -1);
    EXPECT_EQ(prepared.error, EISDIR);
    fs::remove(name);

    EXPECT_EQ(prepareSave("\xF0\x9F\x98\x80.txt", TextEncoding::cp932, &prepared), -1);
    EXPECT_EQ(prepared.error, EILSEQ);

    // Root writes anywhere; everyone else is refused a directory without write permission.
    if (geteuid() != 0) {
        fs::permissions(directory, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(prepareSave(name, TextEncoding::utf8, &prepared), -1);
        EXPECT_EQ(prepared.error, EACCES);
        fs::permissions(directory, fs::perms::owner_all);
    }
    EXPECT_TRUE(listing().empty());
}

// Prepares the save and commits the content, which it writes as its last bytes.
SaveOutcome replaceWith(const std::string& content)
{
    SaveOutcome prepared{};
    int descriptor = prepareSave(name, TextEncoding::utf8, &prepared);
    return descriptor == -1 ? prepared : commitSave(descriptor, content);
}

// Runs an acl tool on the working directory's files; true when it succeeded.
bool aclTool(const std::string& arguments)
{
    return std::system(("exec " + arguments).c_str()) == 0;
}

// A group other than the one a new file of the test's gets: any for root,
// else one the test's user belongs to besides its own; its own when it has none.
gid_t anotherGroup()
{
    if (geteuid() == 0)
        return 4000;
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(getgroups(0, nullptr), 0)));
    int count = getgroups(static_cast<int>(groups.size()), groups.data());
    for (int i = 0; i < count; ++i)
        if (groups[static_cast<std::size_t>(i)] != getegid())
            return groups[static_cast<std::size_t>(i)];
    return getegid();
}

// A new file takes the name, with the earlier file's owner, group, mode and
// ACL: it is not the earlier file.
TEST_F(Replacement, NewFileKeepsWhatTheOwnerSetOnTheEarlierOne)
{
    const struct {
        const char* name;
        const char* aclEntry; // given with setfacl, or none
        mode_t mode;
        bool ofAnotherGroup = false; // than a new file's
    } cases[] = {
        {"Private", nullptr, 0600},
        {"GroupReadable", nullptr, 0640},
        {"SetGroupId", nullptr, 02660},
        {"AclEntryForAnotherUser", "u:65534:rw", 0640},
        {"OfAnotherGroup", nullptr, 0640, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A user in no other group has none to give.
        if (c.ofAnotherGroup && anotherGroup() == getegid())
            continue;
        std::ofstream(name, std::ios::binary) << earlier;
        if (c.ofAnotherGroup) {
            ASSERT_EQ(chown(name.c_str(), static_cast<uid_t>(-1), anotherGroup()), 0) << std::strerror(errno);
        }
        ASSERT_EQ(chmod(name.c_str(), c.mode), 0);
        if (c.aclEntry != nullptr) {
            ASSERT_TRUE(aclTool(std::string("setfacl -m ") + c.aclEntry + " -- '" + name + "'"));
            ASSERT_EQ(fileMetadata(name).count("system.posix_acl_access"), 1u);
        }
        std::map<std::string, std::string> before = fileMetadata(name);
        ino_t inode = inodeOf(name);
        SaveOutcome committed = replaceWith("whole");
        EXPECT_EQ(committed.error, 0) << std::strerror(committed.error);
        EXPECT_EQ(listing(), (std::map<std::string, std::string>{{name, "whole"}}));
        EXPECT_EQ(fileMetadata(name), before);
        EXPECT_NE(inodeOf(name), inode);
        fs::remove(name);
    }
}

TEST_F(Replacement, NewFileKeepsTheEarlierOnesUserAttributes)
{
    std::ofstream(name, std::ios::binary) << earlier;
    if (setxattr(name.c_str(), "user.origin", "scanner", 7, 0) != 0) {
        if (errno == ENOTSUP)
            GTEST_SKIP() << "the file system of " << directory << " keeps no user attributes";
        FAIL() << std::strerror(errno);
    }
    ASSERT_EQ(setxattr(name.c_str(), "user.empty", "", 0, 0), 0);
    // The shortest value that is not empty.
    ASSERT_EQ(setxattr(name.c_str(), "user.mark", "x", 1, 0), 0);
    std::map<std::string, std::string> before = fileMetadata(name);
    ino_t inode = inodeOf(name);
    SaveOutcome committed = replaceWith("whole");
    EXPECT_EQ(committed.error, 0) << std::strerror(committed.error);
    EXPECT_EQ(readFile(name), "whole");
    EXPECT_EQ(fileMetadata(name), before);
    EXPECT_EQ(fileMetadata(name)["user.origin"], "scanner");
    EXPECT_EQ(fileMetadata(name)["user.mark"], "x");
    EXPECT_NE(inodeOf(name), inode);
}

// Without an earlier file the directory's default ACL applies as it would to
// a plain create; an earlier file without an ACL stays without one.
TEST_F(Replacement, DirectoryWithADefaultAcl)
{
    ASSERT_TRUE(aclTool("setfacl -d -m u:65534:rw,g::r,o::- ."));
    SaveOutcome committed = replaceWith("whole");
    EXPECT_EQ(committed.error, 0) << std::strerror(committed.error);
    int reference = open("reference", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    ASSERT_NE(reference, -1);
    close(reference);
    EXPECT_EQ(fileMetadata(name).count("system.posix_acl_access"), 1u);
    EXPECT_EQ(fileMetadata(name), fileMetadata("reference"));

    ASSERT_TRUE(aclTool("setfacl -b -- '" + name + "'"));
    std::map<std::string, std::string> before = fileMetadata(name);
    ino_t inode = inodeOf(name);
    committed = replaceWith("whole again");
    EXPECT_EQ(committed.error, 0) << std::strerror(committed.error);
    EXPECT_EQ(readFile(name), "whole again");
    EXPECT_EQ(fileMetadata(name), before);
    EXPECT_NE(inodeOf(name), inode);
}

// Another name of the earlier file sees the new content too: the file
// itself is rewritten, its metadata as it was.
TEST_F(Replacement, FileWithAnotherNameIsRewrittenInPlace)
{
    std::ofstream(name, std::ios::binary) << earlier;
    ASSERT_EQ(chmod(name.c_str(), 0640), 0);
    fs::create_hard_link(name, "another name");
    std::map<std::string, std::string> before = fileMetadata(name);
    ino_t inode = inodeOf(name);
    SaveOutcome committed = replaceWith("whole");
    EXPECT_EQ(committed.error, 0) << std::strerror(committed.error);
    EXPECT_EQ(committed.step, SaveStep::none);
    EXPECT_EQ(listing(), (std::map<std::string, std::string>{{name, "whole"}, {"another name", "whole"}}));
    EXPECT_EQ(inodeOf(name), inode);
    EXPECT_EQ(fileMetadata(name), before);
}

// A rewrite in place sets aside just the room the content takes: on a disk
// with only that left, once the content's own file has given its room back,
// the content fits, also where its size is a whole number of blocks.
TEST_F(Replacement, RewriteInPlaceNeedsNoMoreRoomThanTheContentTakes)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to mount a small file system";
    if (mount("tmpfs", directory.c_str(), "tmpfs", 0, "size=256k,mode=0755") != 0)
        GTEST_SKIP() << "cannot mount a file system here: " << std::strerror(errno);
    // Into the mounted file system, not the directory beneath it.
    fs::current_path(directory);
    // An empty earlier file, every block of the content a new one; with a
    // second name, so that it is rewritten in place.
    std::ofstream(name, std::ios::binary) << "";
    fs::create_hard_link(name, "another name");
    struct statvfs disk {};
    ASSERT_EQ(statvfs(".", &disk), 0);
    const std::string content(4 * disk.f_bsize, 'x');
    SaveOutcome prepared{};
    int descriptor = prepareSave(name, TextEncoding::utf8, &prepared);
    ASSERT_NE(descriptor, -1) << std::strerror(prepared.error);
    ASSERT_EQ(writeText(descriptor, content), 0);
    // Every block the content's own file leaves is taken.
    int filler = open("filler", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_EQ(statvfs(".", &disk), 0);
    EXPECT_EQ(fallocate(filler, 0, 0, static_cast<off_t>(disk.f_bavail * disk.f_bsize)), 0) << std::strerror(errno);
    close(filler);
    ASSERT_EQ(statvfs(".", &disk), 0);
    EXPECT_EQ(disk.f_bavail, 0u);

    SaveOutcome committed = commitSave(descriptor, {});
    std::map<std::string, std::string> left = listing();
    fs::current_path(before);
    umount2(directory.c_str(), MNT_DETACH);
    EXPECT_EQ(committed.error, 0) << std::strerror(committed.error);
    EXPECT_TRUE(left[name] == content) << left[name].size() << " bytes";
    EXPECT_TRUE(left["another name"] == content) << left["another name"].size() << " bytes";
}

// A file mounted at the name, as a container is given one from its host: a
// move would fail on it, so it is rewritten in place.
TEST_F(Replacement, BindMountedFileIsRewrittenInPlace)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to make a bind mount";
    fs::path host = makeTemporaryDirectory();
    fs::path source = host / "host.txt";
    std::ofstream(source, std::ios::binary) << earlier;
    std::ofstream(name, std::ios::binary) << "";
    if (mount(source.c_str(), name.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        int error = errno;
        fs::remove_all(host);
        GTEST_SKIP() << "cannot make a bind mount here: " << std::strerror(error);
    }
    ino_t inode = inodeOf(source);
    SaveOutcome committed = replaceWith("whole");
    std::map<std::string, std::string> left = listing();
    ino_t mounted = inodeOf(name);
    umount2(name.c_str(), MNT_DETACH);
    EXPECT_EQ(committed.error, 0) << std::strerror(committed.error);
    EXPECT_EQ(left, (std::map<std::string, std::string>{{name, "whole"}}));
    EXPECT_EQ(mounted, inode);
    EXPECT_EQ(readFile(source), "whole");
    fs::remove_all(host);
}

// In an overlay whose lower layer lies on another file system (a
// container's image on one disk, its writable layer on another), a file from
// the lower layer shows another device than its directory but is no mount
// point: a move replaces it like any other.
TEST_F(Replacement, OverlayFileFromALowerLayerIsReplacedByAMove)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to mount file systems";
    fs::path layers = makeTemporaryDirectory();
    for (const char* layer : {"lower", "upper", "work", "merged"})
        fs::create_directory(layers / layer);
    std::string options = "lowerdir=" + (layers / "lower").string() + ",upperdir=" + (layers / "upper").string()
        + ",workdir=" + (layers / "work").string();
    if (mount("tmpfs", (layers / "lower").c_str(), "tmpfs", 0, "size=64k") != 0) {
        int error = errno;
        fs::remove_all(layers);
        GTEST_SKIP() << "cannot mount a file system here: " << std::strerror(error);
    }
    std::ofstream(layers / "lower" / name, std::ios::binary) << earlier;
    if (mount("overlay", (layers / "merged").c_str(), "overlay", 0, options.c_str()) != 0) {
        int error = errno;
        umount2((layers / "lower").c_str(), MNT_DETACH);
        fs::remove_all(layers);
        GTEST_SKIP() << "cannot mount an overlay here: " << std::strerror(error);
    }
    fs::current_path(layers / "merged");
    ino_t inode = inodeOf(name);
    SaveOutcome committed = replaceWith("whole");
    std::map<std::string, std::string> left = directoryListing(layers / "merged");
    ino_t replaced = inodeOf(name);
    fs::current_path(directory);
    umount2((layers / "merged").c_str(), MNT_DETACH);
    umount2((layers / "lower").c_str(), MNT_DETACH);
    fs::remove_all(layers);
    EXPECT_EQ(committed.error, 0) << std::strerror(committed.error);
    EXPECT_EQ(left, (std::map<std::string, std::string>{{name, "whole"}}));
    EXPECT_NE(replaced, inode);
}

// Hidden files beside the results files: those whose writer is gone (a run
// killed while saving, in this version or an earlier one) are removed; one a
// running program holds locked is neither touched nor an obstacle.
TEST_F(Replacement, LeftoversNobodyHoldsAreRemovedAndHeldOnesLeftAlone)
{
    const std::string own = "." + name + "." + std::to_string(getpid()) + "-";
    const struct {
        std::string name;
        bool held;
        bool removed;
    } files[] = {
        {own + "0", true, false},
        {own + "1", true, false},
        {own + "2", false, true},
        {".曜日検索結果.txt.1-0", false, true},
        {".18日の金曜日検索結果.txt.4194304-12", false, true},
        // Named otherwise: a user's own files.
        {".曜日検索結果.txt.1-", false, false},
        {".曜日検索結果.txt.x-0", false, false},
        {"曜日検索結果.txt.1-0", false, false},
        {".other.txt.1-0", false, false},
    };
    std::map<std::string, std::string> expected;
    std::vector<int> holders;
    for (const auto& file : files) {
        std::ofstream(file.name, std::ios::binary) << "left by a run";
        if (!file.removed)
            expected[file.name] = "left by a run";
        if (file.held) {
            // As its writer holds it: a lock of an open file of its own.
            int holder = open(file.name.c_str(), O_RDWR | O_CLOEXEC);
            struct flock whole {};
            whole.l_type = F_WRLCK;
            ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &whole), 0) << std::strerror(errno);
            holders.push_back(holder);
        }
    }
    // Neither a link nor a directory so named is a run's file.
    fs::create_symlink(name, own + "3");
    fs::create_directory(own + "4");
    expected[own + "3"] = "link to " + name;
    expected[own + "4"] = "not a regular file";
    std::ofstream(name, std::ios::binary) << earlier;

    const char* names[] = {console::ordinaryFileName.c_str(), name.c_str(), console::friday18FileName.c_str()};
    removeLeftovers(names, TextEncoding::utf8);
    SaveOutcome committed = replaceWith("whole");
    EXPECT_EQ(committed.error, 0) << std::strerror(committed.error);
    expected[name] = "whole";
    EXPECT_EQ(listing(), expected);
    for (int holder : holders)
        close(holder);
}

} // namespace
