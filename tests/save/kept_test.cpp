// What the owner set on the earlier results file, kept by the run that
// replaces it, whoever runs it; and a file the runner may not write, left as it was.
#include "support/console_texts.h"
#include "support/dialogue_harness.h"
#include "support/program_process.h"
#include "support/program_runs.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace console;

// Complete runs over an earlier file that carries what its owner set on it,
// run by another user or by root: the name ends up holding the whole new file
// with the earlier file's owner, group, mode and extended attributes. Where a
// new file moved over the name could not have them, the earlier file itself
// takes the new content.
struct KeptCase {
    std::string name;
    Adjustment adjust; // the directory and the earlier file as their owners left them, and the runner
    bool inPlace;
};

void PrintTo(const KeptCase& kept, std::ostream* out)
{
    *out << kept.name;
}

void rootInAUsersDirectory(ProgramSetup* setup)
{
    own(setup->workingDirectory, owner, owner, 0755);
    own(setup->workingDirectory / friday13FileName, owner, owner, 0640);
}

void linkElsewhere(ProgramSetup* setup)
{
    fs::create_hard_link(setup->workingDirectory / friday13FileName, anotherName(*setup));
}

// Another user links a file of root's from elsewhere to the results file's
// name, as the system lets anyone do where protected_hardlinks is off.
void plantLink(ProgramSetup* setup)
{
    fs::path victim = anotherName(*setup);
    std::ofstream(victim, std::ios::binary) << earlier;
    own(victim, 0, 0, 0600);
    fs::remove(setup->workingDirectory / friday13FileName);
    fs::create_hard_link(victim, setup->workingDirectory / friday13FileName);
}

std::vector<KeptCase> keptCases()
{
    return {
        // Another member of the group runs: it cannot give the file to its owner.
        {"GroupSharedInASetgidDirectory",
         [](ProgramSetup* setup) {
             own(setup->workingDirectory, owner, sharedGroup, 02775);
             own(setup->workingDirectory / friday13FileName, owner, sharedGroup, 0664);
             setup->runner = Runner{member, member, {sharedGroup}};
         },
         true},
        {"RootInAUsersDirectory", rootInAUsersDirectory, false},
        // The shortest value that is not empty.
        {"RootInAUsersDirectoryWithAOneByteAttribute",
         [](ProgramSetup* setup) {
             rootInAUsersDirectory(setup);
             fs::path file = setup->workingDirectory / friday13FileName;
             ASSERT_EQ(setxattr(file.c_str(), "user.mark", "x", 1, 0), 0) << std::strerror(errno);
         },
         false},
        // The content waits in memory and goes into a file made at the end.
        {"RootInAUsersDirectoryWithoutUnnamedFiles",
         [](ProgramSetup* setup) {
             rootInAUsersDirectory(setup);
             setup->withoutUnnamedFiles = true;
         },
         false},
        // The runner may write the file but create nothing beside it.
        {"DirectoryTheRunnerCannotWrite",
         [](ProgramSetup* setup) {
             own(setup->workingDirectory, 0, 0, 0755);
             own(setup->workingDirectory / friday13FileName, member, member, 0644);
             setup->runner = Runner{member, member, {}};
         },
         true},
        // The file's other name, made by its owner in their own directory,
        // sees the new content too.
        {"RootInAUsersDirectoryWithTheirHardLinkedFile",
         [](ProgramSetup* setup) {
             rootInAUsersDirectory(setup);
             linkElsewhere(setup);
         },
         true},
        // Where others may create names, a second one may have been planted:
        // the file it leads to is never written, the name is replaced.
        {"RootInAUsersDirectoryWithAPlantedLink",
         [](ProgramSetup* setup) {
             own(setup->workingDirectory, owner, owner, 0755);
             plantLink(setup);
         },
         false},
        {"RootInAStickyDirectoryWithAPlantedLink",
         [](ProgramSetup* setup) {
             own(setup->workingDirectory, 0, 0, 01777);
             plantLink(setup);
         },
         false},
        {"RootInAGroupWritableDirectoryWithAHardLinkedFile",
         [](ProgramSetup* setup) {
             own(setup->workingDirectory, owner, sharedGroup, 02775);
             own(setup->workingDirectory / friday13FileName, owner, sharedGroup, 0664);
             linkElsewhere(setup);
         },
         false},
    };
}

// Answers the short search and takes stock once the run has ended, which
// it must have done well, leaving the whole new file alone at the name.
Ending completeRun(Started* run)
{
    answerAll(run);
    Ending ending = finish(run);
    EXPECT_EQ(describe(ending.status), exited(0));
    EXPECT_EQ(ending.errors, "");
    EXPECT_EQ(ending.left.size(), 1u);
    EXPECT_TRUE(isCompleteFile(ending.left[friday13FileName], 2000, 2010)) << ending.left[friday13FileName];
    return ending;
}

class KeptTest : public testing::TestWithParam<KeptCase> {};

TEST_P(KeptTest, NameHoldsTheWholeNewFileWithWhatItsOwnerSet)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to give files to other users and to run as them";
    std::map<std::string, std::string> before;
    ino_t inode = 0;
    Started run = start(ProgramInput::pipe, ProgramConsole::file, -1, -1, [&](ProgramSetup* setup) {
        GetParam().adjust(setup);
        before = fileMetadata(setup->workingDirectory / friday13FileName);
        inode = inodeOf(setup->workingDirectory / friday13FileName);
    });
    if (std::string why = whyNotStartedAsAnotherUser(&run); !why.empty())
        GTEST_SKIP() << why;
    Ending ending = completeRun(&run);
    EXPECT_EQ(ending.metadata, before);
    EXPECT_EQ(ending.inode == inode, GetParam().inPlace);
    // The earlier file's other name, if it has one: rewritten with it, or as it was.
    if (!ending.otherName.empty()) {
        EXPECT_EQ(ending.otherName, GetParam().inPlace ? ending.left[friday13FileName] : earlier);
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, KeptTest, testing::ValuesIn(keptCases()),
                         [](const testing::TestParamInfo<KeptCase>& info) { return info.param.name; });

// A member of the group runs where a link to someone else's file was
// planted at the name, in a group-writable directory: the file may be written
// by the runner, but neither taken over nor, in one case, read. The file the
// link leads to is never written; the name gets a new file of the runner's.
// (In a sticky directory such as /tmp the runner could not replace a name of
// another user's either, and the save fails.)
TEST(PlantedLink, IsNeverWrittenThroughByAnotherUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to give files to other users and to run as them";
    const struct {
        const char* name;
        mode_t mode; // of the file the link leads to, which is the owner's
    } cases[] = {{"ToAFileTheRunnerMayRead", 0666}, {"ToAFileTheRunnerMayNotRead", 0622}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ino_t inode = 0;
        Started run = start(ProgramInput::pipe, ProgramConsole::file, -1, -1, [&](ProgramSetup* setup) {
            own(setup->workingDirectory, owner, sharedGroup, 02775);
            plantLink(setup);
            own(anotherName(*setup), owner, owner, c.mode);
            inode = inodeOf(anotherName(*setup));
            setup->runner = Runner{member, member, {sharedGroup}};
        });
        if (std::string why = whyNotStartedAsAnotherUser(&run); !why.empty())
            GTEST_SKIP() << why;
        Ending ending = completeRun(&run);
        EXPECT_NE(ending.inode, inode);
        EXPECT_EQ(ending.otherName, earlier);
    }
}

// A file the runner has no permission to write is neither replaced nor
// written: the run says so, naming it, still shows whole on the console and
// ends with status 1, the file as it was. Root runs as another user.
TEST(UnwritableFile, IsLeftAsItWasAndReported)
{
    const struct {
        const char* name;
        bool fromTheStart; // else made read-only once the run has prepared its content
    } cases[] = {{"ReadOnlyFromTheStart", true}, {"MadeReadOnlyDuringTheRun", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path file;
        Started run = start(ProgramInput::pipe, ProgramConsole::pipe, -1, -1, [&](ProgramSetup* setup) {
            file = setup->workingDirectory / friday13FileName;
            if (geteuid() == 0) {
                own(setup->workingDirectory, member, member, 0755);
                own(file, member, member, 0644);
                setup->runner = Runner{member, member, {}};
            }
        });
        if (std::string why = whyNotStartedAsAnotherUser(&run); !why.empty())
            GTEST_SKIP() << why;
        if (c.fromTheStart) {
            fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            answerAll(&run);
        } else {
            atPrompt(&run, 4);
            fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            answer(&run, "2000\n2010\n");
        }
        std::map<std::string, std::string> before = fileMetadata(file);
        ino_t inode = inodeOf(file);
        EXPECT_TRUE(readUntil(&run, farewell)) << run.console;
        Ending ending = finish(&run);
        EXPECT_EQ(describe(ending.status), exited(1));
        EXPECT_EQ(ending.errors, cannotWriteFile(EACCES));
        EXPECT_EQ(ending.left, (std::map<std::string, std::string>{{friday13FileName, earlier}}));
        EXPECT_EQ(ending.metadata, before);
        EXPECT_EQ(ending.inode, inode);
    }
}

// Without an earlier file, the new file gets what a plain create in the
// directory gives, also where the content waits in memory and goes into a
// hidden file, private until it takes the name: the umask, or the
// directory's default ACL.
TEST(NewFile, GetsWhatAPlainCreateGivesAlsoWithoutUnnamedFiles)
{
    const struct {
        const char* name;
        mode_t umask;
        const char* defaultAcl; // given to the directory with setfacl -d -m, unless empty
    } cases[] = {{"Umask027", 027, ""}, {"DefaultAcl", 022, "u::rw,g::r,o::-,u:65534:rw"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mode_t previous = umask(c.umask);
        std::map<std::string, std::string> plain;
        Started run = start(ProgramInput::pipe, ProgramConsole::file, -1, -1, [&](ProgramSetup* setup) {
            fs::remove(setup->workingDirectory / friday13FileName);
            if (*c.defaultAcl != '\0') {
                std::string command = std::string("exec setfacl -d -m ") + c.defaultAcl + " -- '"
                    + setup->workingDirectory.string() + "'";
                ASSERT_EQ(std::system(command.c_str()), 0) << command;
            }
            fs::path reference = setup->workingDirectory / "reference";
            int file = open(reference.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            ASSERT_NE(file, -1) << std::strerror(errno);
            close(file);
            plain = fileMetadata(reference);
            fs::remove(reference);
            setup->withoutUnnamedFiles = true;
        });
        umask(previous);
        Ending ending = completeRun(&run);
        EXPECT_EQ(ending.metadata, plain);
        if (*c.defaultAcl != '\0') {
            EXPECT_EQ(ending.metadata.count("system.posix_acl_access"), 1u);
        }
    }
}

} // namespace
