// File systems and kernels that lack something the save uses where it can:
// the run saves all the same, what a plain create gives a new file included,
// and leaves nothing beside the results file.
#include "support/dialogue_harness.h"
#include "support/program_runs.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace console;

struct Lacking {
    const char* name;
    bool earlierFile; // an earlier run's file stands at the name
    Adjustment lack;
};

void PrintTo(const Lacking& lacking, std::ostream* out)
{
    *out << lacking.name;
}

class LackingFileSystemTest : public testing::TestWithParam<Lacking> {};

TEST_P(LackingFileSystemTest, SavesAndLeavesNothingBesideTheResultsFile)
{
    const Lacking& lacking = GetParam();
    if (stracePath().empty())
        GTEST_SKIP() << "needs strace, to make a system call fail";
    Started run = start(ProgramInput::pipe, ProgramConsole::file, -1, -1, [&](ProgramSetup* setup) {
        if (!lacking.earlierFile)
            fs::remove(setup->workingDirectory / friday13FileName);
        lacking.lack(setup);
    });
    ASSERT_NE(run.process.pid, -1) << std::strerror(errno);
    answerAll(&run);
    // A save that made hidden files without end would not end on its own.
    Ending ending = finish(&run, 20);
    EXPECT_EQ(describe(ending.status), exited(0));
    EXPECT_EQ(ending.errors, "");
    EXPECT_EQ(ending.left.size(), 1u);
    EXPECT_TRUE(isCompleteFile(ending.left[friday13FileName], 2000, 2010)) << ending.left[friday13FileName];
}

// NFS without its lock service takes no unnamed files and fails every lock
// with ENOLCK: the content waits in memory and takes a hidden name that no
// lock keeps. A FUSE file system without extended attributes fails the
// reading of their list with ENOTSUP (EOPNOTSUPP on Linux), as does a new file's.
INSTANTIATE_TEST_SUITE_P(
    Saves, LackingFileSystemTest,
    testing::Values(Lacking{"NeitherUnnamedFilesNorLocks", true,
                            [](ProgramSetup* setup) {
                                setup->withoutUnnamedFiles = true;
                                setup->withoutLocks = true;
                            }},
                    Lacking{"NeitherUnnamedFilesNorLocksForANewFile", false,
                            [](ProgramSetup* setup) {
                                setup->withoutUnnamedFiles = true;
                                setup->withoutLocks = true;
                            }},
                    Lacking{"NoAttributeListForANewFile", false,
                            [](ProgramSetup* setup) { setup->strace = injecting("flistxattr:error=EOPNOTSUPP"); }}),
    [](const testing::TestParamInfo<Lacking>& info) { return std::string(info.param.name); });

// A run on a kernel before 5.8, in a directory of its own, answered whole.
struct OlderKernelRun {
    int status;
    std::string errors;
    std::map<std::string, std::string> left;
};

OlderKernelRun runOnAnOlderKernel(const fs::path& directory, mode_t creationMask)
{
    AnsweredRun run = runAnswered(directory, "0\n13\n5\n2000\n2010\n", [creationMask](ProgramSetup* setup) {
        setup->preloaded = {WEEKDAY_OLDER_KERNEL};
        setup->creationMask = creationMask;
    });
    return {run.status, run.errors, directoryListing(directory)};
}

// Before 6.0 the kernel did not apply the umask to an unnamed file on a file
// system without ACLs (ramfs here), where no default ACL applies it either: a
// new results file gets what a plain create gives all the same, not 0666.
TEST(OlderKernel, NewFileWhereNoAclAppliesGetsTheUmask)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to mount a file system";
    fs::path directory = makeTemporaryDirectory();
    if (mount("ramfs", directory.c_str(), "ramfs", 0, "mode=0755") != 0) {
        int error = errno;
        fs::remove_all(directory);
        GTEST_SKIP() << "cannot mount ramfs here: " << std::strerror(error);
    }
    int probe = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    bool unnamed = probe != -1;
    if (unnamed)
        close(probe);
    bool keepsAcls = getxattr(directory.c_str(), "system.posix_acl_default", nullptr, 0) != -1 || errno != ENOTSUP;
    OlderKernelRun run{};
    struct stat saved {};
    if (unnamed && !keepsAcls) {
        run = runOnAnOlderKernel(directory, 027);
        stat((directory / friday13FileName).c_str(), &saved);
    }
    umount2(directory.c_str(), MNT_DETACH);
    fs::remove_all(directory);
    if (!unnamed || keepsAcls)
        GTEST_SKIP() << "ramfs here " << (unnamed ? "keeps ACLs" : "takes no unnamed files");

    EXPECT_EQ(describe(run.status), exited(0));
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.left.size(), 1u);
    EXPECT_TRUE(isCompleteFile(run.left[friday13FileName], 2000, 2010));
    EXPECT_EQ(saved.st_mode & 07777, 0640u) << std::oct << saved.st_mode;
}

// A kernel before 5.8 does not tell a mount root: a file bind-mounted at the
// name from the same file system looks like any other, and only the move
// finds it, failing with EBUSY. The earlier file is then rewritten in place.
TEST(OlderKernel, BindMountedFileFoundByTheMoveIsRewrittenInPlace)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to make a bind mount";
    fs::path directory = makeTemporaryDirectory();
    fs::path host = makeTemporaryDirectory();
    fs::path source = host / "host.txt";
    std::ofstream(source, std::ios::binary) << earlier;
    std::ofstream(directory / friday13FileName, std::ios::binary) << "";
    if (mount(source.c_str(), (directory / friday13FileName).c_str(), nullptr, MS_BIND, nullptr) != 0) {
        int error = errno;
        fs::remove_all(directory);
        fs::remove_all(host);
        GTEST_SKIP() << "cannot make a bind mount here: " << std::strerror(error);
    }
    ino_t inode = inodeOf(source);
    OlderKernelRun run = runOnAnOlderKernel(directory, 022);
    umount2((directory / friday13FileName).c_str(), MNT_DETACH);
    std::string hosted = readFile(source);
    ino_t hostedInode = inodeOf(source);
    fs::remove_all(directory);
    fs::remove_all(host);

    EXPECT_EQ(describe(run.status), exited(0));
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.left.size(), 1u);
    EXPECT_TRUE(isCompleteFile(hosted, 2000, 2010)) << hosted;
    EXPECT_EQ(hostedInode, inode);
}

} // namespace
