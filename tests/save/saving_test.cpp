// The moment of saving: a full or failing disk at each step, a kill at each
// system call, another run or another user in the directory meanwhile.
#include "support/console_texts.h"
#include "support/dialogue_harness.h"
#include "support/program_process.h"
#include "support/program_runs.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace console;

// A run caught at the instant its content has a hidden name of its own is
// not taken for one killed there: another run that saves meanwhile leaves
// its file alone, and it completes its save.
TEST(TwoRuns, OneAtTheMoveIsNotTakenForAKilledOne)
{
    if (stracePath().empty())
        GTEST_SKIP() << "needs strace, to stop a run at the move";
    fs::path directory = makeTemporaryDirectory();
    fs::path streams = makeTemporaryDirectory();
    std::ofstream(directory / friday13FileName, std::ios::binary) << earlier;
    std::ofstream(streams / "first", std::ios::binary) << "0\n13\n5\n2000\n2010\n";
    ProgramSetup setup{directory, ProgramInput::file, streams / "first", ProgramConsole::file, "/dev/null",
                       streams / "errors"};
    // Stopped as the call that names its content returns.
    setup.strace = injecting("linkat:signal=STOP");
    ProgramProcess first = startProgram(setup);
    auto hidden = [&] {
        for (const auto& [name, content] : directoryListing(directory))
            if (name.starts_with("."))
                return name;
        return std::string();
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (hidden().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::string firstsFile = hidden();
    EXPECT_FALSE(firstsFile.empty());

    EXPECT_EQ(describe(runAnswered(directory, "0\n13\n5\n2011\n2020\n").status), exited(0));
    EXPECT_EQ(hidden(), firstsFile);
    // strace's child, the program itself, goes on.
    pid_t program = tracedProgram(first.pid);
    EXPECT_GT(program, 0);
    if (program > 0)
        kill(program, SIGCONT);
    else
        kill(first.pid, SIGKILL);
    EXPECT_EQ(describe(waitForProgram(first.pid)), exited(0));
    std::map<std::string, std::string> left = directoryListing(directory);
    EXPECT_EQ(left.size(), 1u);
    EXPECT_TRUE(isCompleteFile(left[friday13FileName], 2000, 2010));
    fs::remove_all(directory);
    fs::remove_all(streams);
}

// Another program replaces the earlier file, which has a second name, after
// the look at the name that decided on a rewrite in place and before its
// opening for it: the save fails with the opening's own reason, and what
// stands at each name is left as it was.
TEST(RewriteInPlace, EarlierFileReplacedSinceTheLookIsLeftAlone)
{
    if (stracePath().empty())
        GTEST_SKIP() << "needs strace, to stop a run between its look at the name and the rewrite";
    fs::path directory = makeTemporaryDirectory();
    fs::path streams = makeTemporaryDirectory();
    std::ofstream(directory / friday13FileName, std::ios::binary) << earlier;
    fs::create_hard_link(directory / friday13FileName, directory / "another name");
    std::ofstream(streams / "answers", std::ios::binary) << "0\n13\n5\n2000\n2010\n";
    ProgramSetup setup{directory, ProgramInput::file, streams / "answers", ProgramConsole::file, "/dev/null",
                       streams / "errors"};
    // Stopped at the save's look at the directory, which follows its look at the name.
    setup.strace = injecting("statx:signal=STOP:when=3");
    pid_t strace = startProgram(setup).pid;
    pid_t program = programStoppedBy(strace);
    EXPECT_GT(program, 0);
    std::ofstream(directory / "replacement", std::ios::binary) << "another program's file";
    fs::rename(directory / "replacement", directory / friday13FileName);
    if (program > 0)
        kill(program, SIGCONT);
    EXPECT_EQ(describe(waitForProgram(strace)), exited(1));
    EXPECT_EQ(readFile(streams / "errors"), cannotWriteFile(EAGAIN));
    EXPECT_EQ(directoryListing(directory),
              (std::map<std::string, std::string>{{friday13FileName, "another program's file"}, {"another name", earlier}}));
    fs::remove_all(directory);
    fs::remove_all(streams);
}

// What is left at the name after a save that failed or did not.
enum class Left {
    earlier,  // the earlier file, whole and untouched
    replaced, // the complete new file, moved over the name
    inPlace,  // the complete new file, written into the earlier one
    damaged,  // whatever a rewrite in place broken off part way left
};

// A system call of the save failing as it does on a full or failing disk.
struct SaveFailure {
    std::string name;
    Adjustment prepare;   // the directory with the earlier file, and how the program is started
    std::string injected; // strace's injection
    std::string status;
    std::string errors;
    Left left;
    bool needsRoot = false;
    bool onTheEarlierFile = false; // the injection counts only the calls made on the earlier file's descriptor
};

void PrintTo(const SaveFailure& failure, std::ostream* out)
{
    *out << failure.name;
}

std::string notConfirmed(int error)
{
    return "weekday-search: 結果ファイル「" + friday13FileName
        + "」を保存しましたが、ディスクに書き込まれたことを確認できません: " + std::strerror(error) + "\n";
}

std::string rewriteFailed(int error)
{
    return "weekday-search: 結果ファイル「" + friday13FileName
        + "」を書き換える途中で失敗しました（中身が不完全になっている可能性があります）: " + std::strerror(error) + "\n";
}

std::vector<SaveFailure> saveFailures()
{
    auto plain = [](ProgramSetup*) {};
    auto withAttribute = [](ProgramSetup* setup) {
        fs::path file = setup->workingDirectory / friday13FileName;
        ASSERT_EQ(setxattr(file.c_str(), "user.tag", "v", 1, 0), 0) << std::strerror(errno);
    };
    auto ofAnotherUser = [](ProgramSetup* setup) {
        own(setup->workingDirectory / friday13FileName, owner, owner, 0644);
    };
    // In the runner's own directory, where no one else can have made the second name.
    auto hardLinked = [](ProgramSetup* setup) {
        fs::create_hard_link(setup->workingDirectory / friday13FileName, setup->workingDirectory / "another name");
    };
    // The content waits in memory and is copied into a hidden file at the end.
    auto withoutUnnamedFiles = [](ProgramSetup* setup) { setup->withoutUnnamedFiles = true; };
    const struct {
        int error;
        std::string code;   // as strace names it
        std::string reason; // as the case's name ends
    } disks[] = {{ENOSPC, "ENOSPC", "OnAFullDisk"}, {EIO, "EIO", "OnAFailingDisk"}};
    std::vector<SaveFailure> failures;
    for (const auto& [error, code, reason] : disks) {
        failures.push_back({"Attribute" + reason, withAttribute, "fsetxattr:error=" + code, exited(1),
                            cannotWriteFile(error), Left::earlier});
        failures.push_back({"Owner" + reason, ofAnotherUser, "fchown:error=" + code, exited(1),
                            cannotWriteFile(error), Left::earlier, true});
        failures.push_back({"Mode" + reason, plain, "fchmod:error=" + code, exited(1), cannotWriteFile(error),
                            Left::earlier});
        failures.push_back({"Sync" + reason, plain, "fsync:error=" + code + ":when=1", exited(1),
                            cannotWriteFile(error), Left::earlier});
        failures.push_back({"Name" + reason, plain, "linkat:error=" + code, exited(1), cannotWriteFile(error),
                            Left::earlier});
        failures.push_back({"Move" + reason, plain, "rename:error=" + code, exited(1), cannotWriteFile(error),
                            Left::earlier});
        failures.push_back({"SpaceForARewriteInPlace" + reason, hardLinked, "fallocate:error=" + code, exited(1),
                            cannotWriteFile(error), Left::earlier});
        // Where no space can be set aside, what goes beyond the earlier
        // file's end is written first: failing there, the file is cut back,
        // its own bytes untouched.
        failures.push_back({"RewriteInPlaceBeyondTheEarlierEnd" + reason, hardLinked,
                            "fallocate:error=EOPNOTSUPP pwrite64:error=" + code, exited(1), cannotWriteFile(error),
                            Left::earlier});
        failures.push_back({"CopyIntoTheHiddenFile" + reason, withoutUnnamedFiles, "pwrite64:error=" + code,
                            exited(1), cannotWriteFile(error), Left::earlier});
    }
    // Whatever the decision between a move and a rewrite needs to know and
    // cannot learn fails the save: the name, the directory, the earlier file
    // (another name of which a move would part from the new content).
    failures.push_back({"LookAtTheNameOnAFailingDisk", plain, "statx:error=EIO:when=2", exited(1),
                        cannotWriteFile(EIO), Left::earlier});
    failures.push_back({"LookAtTheDirectoryOnAFailingDisk", hardLinked, "statx:error=EIO:when=3", exited(1),
                        cannotWriteFile(EIO), Left::earlier});
    failures.push_back({"LookAtTheEarlierFileOnAFailingDisk", plain, "newfstatat:error=EIO:when=1", exited(1),
                        cannotWriteFile(EIO), Left::earlier, false, true});
    // On a file system without ACLs the unnamed file's mode is set by hand, as
    // kernels before 6.0 leave out the umask there: failing, no file is had
    // for the content, and nothing else takes its place.
    failures.push_back({"UnnamedFileModeOnAFailingDisk", plain, "getxattr:error=EOPNOTSUPP fchmod:error=EIO:when=1",
                        exited(1), cannotCreateFile(EIO), Left::earlier});
    // Out of memory, or a quota reached: no less a failure of the system.
    failures.push_back({"AttributesUnreadable", withAttribute, "flistxattr:error=ENOMEM:when=1", exited(1),
                        cannotWriteFile(ENOMEM), Left::earlier});
    failures.push_back({"OwnerOverQuota", ofAnotherUser, "fchown:error=EDQUOT", exited(1), cannotWriteFile(EDQUOT),
                        Left::earlier, true});
    // What a file system does not permit or keep is no failure: the earlier
    // file keeps it, rewritten in place.
    failures.push_back({"AttributeNotPermitted", withAttribute, "fsetxattr:error=EPERM", exited(0), "",
                        Left::inPlace});
    failures.push_back({"AttributeNotKept", withAttribute, "fsetxattr:error=EOPNOTSUPP", exited(0), "",
                        Left::inPlace});
    // A file system that cannot set space aside is written without.
    failures.push_back({"SpaceCannotBeSetAside", hardLinked, "fallocate:error=EOPNOTSUPP", exited(0), "",
                        Left::inPlace});
    // What no check can foresee: the disk failing once the earlier file's
    // own bytes are being overwritten, or not confirming them, or not letting
    // the file be cut back to them.
    failures.push_back({"RewriteInPlaceOnAFailingDisk", hardLinked, "pwrite64:error=EIO", exited(1),
                        rewriteFailed(EIO), Left::damaged});
    failures.push_back({"RewriteInPlaceWithoutSpaceSetAsideOnAFailingDisk", hardLinked,
                        "fallocate:error=EOPNOTSUPP pwrite64:error=EIO:when=2", exited(1), rewriteFailed(EIO),
                        Left::damaged});
    failures.push_back({"RewriteInPlaceNotCutBack", hardLinked,
                        "fallocate:error=EOPNOTSUPP pwrite64:error=ENOSPC ftruncate:error=EIO", exited(1),
                        rewriteFailed(ENOSPC), Left::damaged});
    failures.push_back({"RewriteInPlaceSyncOnAFailingDisk", hardLinked, "fsync:error=EIO", exited(1),
                        rewriteFailed(EIO), Left::damaged});
    // The file stands under its name, but whether the move is on the disk is
    // not known; a file system that cannot sync a directory needs not.
    failures.push_back({"DirectorySyncOnAFailingDisk", plain, "fsync:error=EIO:when=2", exited(1), notConfirmed(EIO),
                        Left::replaced});
    failures.push_back({"DirectoryCannotBeSynced", plain, "fsync:error=EINVAL:when=2", exited(0), "",
                        Left::replaced});
    return failures;
}

// A small file system that fills up. An earlier file rewritten in place
// has its space set aside before the first byte is written, and where the
// file system cannot set space aside (NFS before 4.2, many FUSE file
// systems), what goes beyond its end is written first: either way a full
// disk leaves it whole, and a disk with room for the content once takes it.
// A hidden file that cannot be made is told as such.
TEST(FullFileSystem, LeavesTheEarlierFileWhole)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to mount a small file system and to run as another user";
    if (std::string why = whyOtherUsersCannotReachTemporaryFolders(); !why.empty())
        GTEST_SKIP() << why;
    if (stracePath().empty())
        GTEST_SKIP() << "needs strace, to make a system call fail";
    enum class Earlier {
        hardLinked,                   // in the runner's own directory: rewritten in place
        inADirectoryTheRunnerCannotWrite, // which the runner may write: rewritten in place
        alone,                        // replaced by a move
    };
    const struct {
        const char* name;
        const char* options; // the file system's
        Earlier earlier;
        bool withoutUnnamedFiles;
        const char* injected; // by strace, if anything
        std::string status;
        std::string errors;
    } cases[] = {
        {"RoomForTheContentOnce", "size=512k,mode=0755", Earlier::hardLinked, false, nullptr, exited(0), ""},
        {"RoomForTheContentOnceWithoutSpaceSetAside", "size=512k,mode=0755", Earlier::hardLinked, false,
         "fallocate:error=EOPNOTSUPP", exited(0), ""},
        {"NoRoomWithTheContentInMemory", "size=64k,mode=0755", Earlier::inADirectoryTheRunnerCannotWrite, false,
         nullptr, exited(1), cannotWriteFile(ENOSPC)},
        {"NoRoomWithoutSpaceSetAside", "size=64k,mode=0755", Earlier::inADirectoryTheRunnerCannotWrite, false,
         "fallocate:error=EOPNOTSUPP", exited(1), cannotWriteFile(ENOSPC)},
        {"NoRoomWithoutSpaceSetAsideForAFileWithAnotherName", "size=64k,mode=0755", Earlier::hardLinked, true,
         "fallocate:error=EOPNOTSUPP", exited(1), cannotWriteFile(ENOSPC)},
        // Room for the content, but no file left for the hidden file that takes it to the name.
        {"NoFileLeftForTheHiddenFile", "size=512k,nr_inodes=2,mode=0755", Earlier::alone, true, nullptr, exited(1),
         cannotCreateFile(ENOSPC)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path directory = makeTemporaryDirectory();
        fs::path streams = makeTemporaryDirectory();
        if (mount("tmpfs", directory.c_str(), "tmpfs", 0, c.options) != 0) {
            int error = errno;
            fs::remove_all(directory);
            fs::remove_all(streams);
            GTEST_SKIP() << "cannot mount a file system here: " << std::strerror(error);
        }
        fs::path file = directory / friday13FileName;
        std::ofstream(file, std::ios::binary) << earlier;
        ProgramSetup setup{directory, ProgramInput::pipe, {}, ProgramConsole::file, "/dev/null", streams / "errors"};
        setup.withoutUnnamedFiles = c.withoutUnnamedFiles;
        if (c.injected != nullptr)
            setup.strace = injecting(c.injected);
        if (c.earlier == Earlier::hardLinked) {
            fs::create_hard_link(file, directory / "another name");
        } else if (c.earlier == Earlier::inADirectoryTheRunnerCannotWrite) {
            own(file, member, member, 0644);
            setup.runner = Runner{member, member, {}};
        }
        ProgramProcess process = startProgram(setup);
        for (const std::string& line : longestSearch)
            EXPECT_EQ(write(process.inputWriter, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        close(process.inputWriter);
        int status = waitForProgram(process.pid);
        std::map<std::string, std::string> left = directoryListing(directory);
        std::string errors = readFile(streams / "errors");
        umount2(directory.c_str(), MNT_DETACH);
        fs::remove_all(directory);
        fs::remove_all(streams);

        EXPECT_EQ(describe(status), c.status);
        EXPECT_EQ(errors, c.errors);
        for (const auto& [name, content] : left) {
            SCOPED_TRACE(name);
            if (c.status == exited(0))
                EXPECT_TRUE(isCompleteFile(content, 1000, 9999));
            else
                EXPECT_EQ(content, earlier);
        }
        EXPECT_EQ(left.size(), c.earlier == Earlier::hardLinked ? 2u : 1u);
    }
}

class SaveFailureTest : public testing::TestWithParam<SaveFailure> {};

TEST_P(SaveFailureTest, LeavesTheEarlierFileWholeUnlessTheDiskFailsMidWay)
{
    const SaveFailure& failure = GetParam();
    if (stracePath().empty())
        GTEST_SKIP() << "needs strace, to make a system call fail";
    if (failure.needsRoot && geteuid() != 0)
        GTEST_SKIP() << "needs root, to give the earlier file to another user";
    std::map<std::string, std::string> before;
    std::map<std::string, std::string> listed;
    ino_t inode = 0;
    Started run = start(ProgramInput::pipe, ProgramConsole::pipe, -1, -1, [&](ProgramSetup* setup) {
        failure.prepare(setup);
        fs::path file = setup->workingDirectory / friday13FileName;
        before = fileMetadata(file);
        listed = directoryListing(setup->workingDirectory);
        inode = inodeOf(file);
        setup->strace = injecting(failure.injected);
        if (failure.onTheEarlierFile)
            setup->strace.insert(setup->strace.begin(), {"-P", fs::canonical(file).string()});
    });
    ASSERT_NE(run.process.pid, -1);
    answerAll(&run);
    // The console shows the whole run, whatever became of the file.
    EXPECT_TRUE(readUntil(&run, farewell)) << run.console;
    Ending ending = finish(&run);
    EXPECT_EQ(describe(ending.status), failure.status);
    EXPECT_EQ(ending.errors, failure.errors);
    if (failure.left == Left::earlier) {
        EXPECT_EQ(ending.left, listed);
        EXPECT_EQ(ending.metadata, before);
        EXPECT_EQ(ending.inode, inode);
    } else if (failure.left != Left::damaged) {
        EXPECT_TRUE(isCompleteFile(ending.left[friday13FileName], 2000, 2010)) << ending.left[friday13FileName];
        EXPECT_EQ(ending.metadata, before);
        EXPECT_EQ(ending.inode == inode, failure.left == Left::inPlace);
        for (const auto& [name, content] : ending.left)
            EXPECT_EQ(content, ending.left[friday13FileName]) << name;
        EXPECT_EQ(ending.left.size(), listed.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, SaveFailureTest, testing::ValuesIn(saveFailures()),
                         [](const testing::TestParamInfo<SaveFailure>& info) { return info.param.name; });

// One system call in strace's record of a run.
struct TracedCall {
    std::string name;
    int count; // how many calls of that name the run has made up to it, as strace counts them for an injection
    std::string line;
};

std::vector<TracedCall> tracedCalls(const fs::path& trace)
{
    std::vector<TracedCall> calls;
    std::map<std::string, int> counts;
    std::ifstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        std::size_t bracket = line.find('(');
        if (bracket == std::string::npos || line.starts_with("---") || line.starts_with("+++"))
            continue;
        std::string name = line.substr(0, bracket);
        int count = ++counts[name];
        calls.push_back({name, count, std::move(line)});
    }
    return calls;
}

// The system calls of the save, in the order a run makes them, each by its
// name and count: from the console's last write before the save to the
// pause, or the end where the pause makes no system call. The memory
// allocator's calls are left out: the sanitizers' runtime makes a number of
// them that varies from run to run, and none of them touches a file.
std::vector<std::pair<std::string, int>> callsOfTheSave(const fs::path& trace)
{
    const std::set<std::string> memory = {"mmap", "munmap", "mprotect", "madvise", "mremap", "brk"};
    std::vector<std::pair<std::string, int>> calls;
    for (const TracedCall& call : tracedCalls(trace)) {
        if (call.name == "nanosleep" || call.name == "clock_nanosleep" || call.name == "exit_group")
            break;
        if (call.line.starts_with("write(1,"))
            calls.clear();
        else if (memory.count(call.name) == 0)
            calls.emplace_back(call.name, call.count);
    }
    return calls;
}

// The writes of the results file's content in strace's record of a run, each
// by how many writes the run has made up to it, as strace counts them for an
// injection: those to the descriptor of the file without a name (unnamed, or
// in memory) from its opening on.
std::vector<int> contentWrites(const fs::path& trace)
{
    std::vector<int> writes;
    std::string content; // "write(N," once the content's file is open as N
    for (const TracedCall& call : tracedCalls(trace)) {
        bool opened = (call.name == "openat" && call.line.find("O_TMPFILE") != std::string::npos)
            || call.name == "memfd_create";
        std::size_t result = call.line.rfind(") = ");
        if (opened && result != std::string::npos)
            content = "write(" + call.line.substr(result + 4) + ",";
        else if (call.name == "write" && !content.empty() && call.line.starts_with(content))
            writes.push_back(call.count);
    }
    return writes;
}

// A write of the content that fails once, the first or the last, while every
// other goes through: the run fails, the earlier file kept, however much of
// the content the later writes would have written. The console's reader goes
// once it has the first prompt, so that the run's writes come in the same
// order each time, and that is no failure of its own.
TEST(ContentWrite, FailingOnceFailsTheRunAndKeepsTheEarlierFile)
{
    if (stracePath().empty())
        GTEST_SKIP() << "needs strace, to make a system call fail";
    auto run = [](const std::vector<std::string>& strace) {
        Started started = start(ProgramInput::pipe, ProgramConsole::pipe, -1, -1,
                                [&](ProgramSetup* setup) { setup->strace = strace; });
        EXPECT_TRUE(readUntil(&started, console::jokePrompt)) << started.console;
        close(started.process.consoleReader);
        started.process.consoleReader = -1;
        for (const std::string& line : longestSearch)
            answer(&started, line);
        return finish(&started);
    };
    fs::path trace = makeTemporaryDirectory();
    Ending traced = run({"-qq", "-o", (trace / "calls").string()});
    std::vector<int> writes = contentWrites(trace / "calls");
    fs::remove_all(trace);
    ASSERT_EQ(describe(traced.status), exited(0)) << traced.errors;
    ASSERT_GE(writes.size(), 2u);

    for (int failing : {writes.front(), writes.back()}) {
        SCOPED_TRACE("write " + std::to_string(failing));
        Ending ending = run(injecting("write:error=ENOSPC:when=" + std::to_string(failing)));
        EXPECT_EQ(describe(ending.status), exited(1));
        EXPECT_EQ(ending.errors, cannotWriteFile(ENOSPC));
        EXPECT_EQ(ending.left, (std::map<std::string, std::string>{{friday13FileName, earlier}}));
    }
}

// An interrupt that comes as the run writes the content's last bytes lands
// once the save is done: the complete new file stands at the name.
TEST(InterruptedSave, LandsOnceTheNewFileIsInPlace)
{
    if (stracePath().empty())
        GTEST_SKIP() << "needs strace, to stop the run as it writes the last of its content";
    fs::path directory = makeTemporaryDirectory();
    fs::path streams = makeTemporaryDirectory();
    std::ofstream(directory / friday13FileName, std::ios::binary) << earlier;
    std::ofstream(streams / "answers", std::ios::binary) << "0\n13\n5\n2000\n2010\n";
    ProgramSetup setup{directory, ProgramInput::file, streams / "answers", ProgramConsole::file, "/dev/null",
                       streams / "errors"};
    setup.strace = {"-qq", "-o", (streams / "trace").string()};
    ASSERT_EQ(describe(waitForProgram(startProgram(setup).pid)), exited(0));
    std::vector<int> writes = contentWrites(streams / "trace");
    ASSERT_FALSE(writes.empty());

    std::ofstream(directory / friday13FileName, std::ios::binary) << earlier;
    setup.strace = injecting("write:signal=STOP:when=" + std::to_string(writes.back()));
    pid_t strace = startProgram(setup).pid;
    pid_t program = programStoppedBy(strace);
    EXPECT_GT(program, 0);
    if (program > 0) {
        kill(program, SIGINT);
        kill(program, SIGCONT);
    }
    EXPECT_EQ(describe(waitForProgram(strace)), signalled(SIGINT));
    std::map<std::string, std::string> left = directoryListing(directory);
    EXPECT_EQ(left.size(), 1u);
    EXPECT_TRUE(isCompleteFile(left[friday13FileName], 2000, 2010)) << left[friday13FileName];
    fs::remove_all(directory);
    fs::remove_all(streams);
}

// How many files another user managed to open in a directory while it was
// watched: each file is tried the moment its name appears.
struct Watcher {
    pid_t pid;
    int opened; // read end: the watcher writes a byte for each file it opened
};

Watcher watchAs(uid_t user, const fs::path& directory)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return {-1, -1};
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        return {-1, -1};
    pid_t pid = fork();
    if (pid == 0) {
        int watch = -1;
        if (setgroups(0, nullptr) == 0 && setgid(user) == 0 && setuid(user) == 0)
            watch = inotify_init1(IN_CLOEXEC);
        if (watch == -1 || inotify_add_watch(watch, directory.c_str(), IN_CREATE | IN_MOVED_TO) == -1)
            _exit(1);
        (void)!write(ready[1], "", 1);
        alignas(inotify_event) char events[4096];
        for (ssize_t got; (got = read(watch, events, sizeof events)) > 0;) {
            for (char* at = events; at < events + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                at += sizeof(inotify_event) + event->len;
                if (event->len == 0)
                    continue;
                int file = open((directory / event->name).c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
                struct stat opened {};
                if (file != -1 && fstat(file, &opened) == 0 && S_ISREG(opened.st_mode))
                    (void)!write(ends[1], "!", 1);
                if (file != -1)
                    close(file);
            }
        }
        _exit(0);
    }
    close(ends[1]);
    close(ready[1]);
    char started = 0;
    if (pid == -1 || read(ready[0], &started, 1) != 1) {
        close(ready[0]);
        close(ends[0]);
        return {-1, -1};
    }
    close(ready[0]);
    return {pid, ends[0]};
}

int stopWatching(const Watcher& watcher)
{
    kill(watcher.pid, SIGKILL);
    waitpid(watcher.pid, nullptr, 0);
    char bytes[256];
    int opened = 0;
    for (ssize_t got; (got = read(watcher.opened, bytes, sizeof bytes)) > 0;)
        opened += static_cast<int>(got);
    close(watcher.opened);
    return opened;
}

// Whether the file system of the directory can set space aside for a file.
bool setsSpaceAside(const fs::path& directory)
{
    fs::path probe = directory / "probe";
    int file = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool sets = file != -1 && fallocate(file, FALLOC_FL_KEEP_SIZE, 0, 4096) == 0;
    if (file != -1)
        close(file);
    fs::remove(probe);
    return sets;
}

// A run killed at each system call of its save, as a kill -9, the OOM killer
// or a power cut may end it: the name holds the earlier file or the complete
// new one, never a part; whatever is left beside it is no more open to others
// than the earlier file was, and the next run removes it. Meanwhile another
// user, who may not read the earlier file, opens nothing the runs make.
struct KilledSave {
    const char* name;
    bool withoutUnnamedFiles;
    bool secondName;   // the earlier file has another name too, and is rewritten in place
    int mostLeaving;   // at how many of the calls a kill may leave a file beside it; -1: any
};

void PrintTo(const KilledSave& save, std::ostream* out)
{
    *out << save.name;
}

class KilledWhileSavingTest : public testing::TestWithParam<KilledSave> {};

TEST_P(KilledWhileSavingTest, NeverLeavesAPartAndTheNextRunRemovesWhatIsLeft)
{
    const KilledSave& save = GetParam();
    if (stracePath().empty())
        GTEST_SKIP() << "needs strace, to end the run at a system call";
    fs::path directory = makeTemporaryDirectory();
    if (save.secondName && !setsSpaceAside(directory)) {
        fs::remove_all(directory);
        GTEST_SKIP() << "needs a temporary folder on a file system that sets space aside (fallocate), as ext4 does";
    }
    fs::path streams = makeTemporaryDirectory();
    fs::permissions(directory, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                   | fs::perms::others_read | fs::perms::others_exec);
    fs::path file = directory / friday13FileName;
    fs::path secondName = streams / "second name";
    constexpr mode_t earlierMode = 0640;
    auto run = [&](const std::vector<std::string>& strace) {
        return describe(runAnswered(directory, "0\n13\n5\n2000\n2010\n", [&](ProgramSetup* setup) {
                            setup->withoutUnnamedFiles = save.withoutUnnamedFiles;
                            setup->strace = strace;
                        }).status);
    };
    // The directory itself stays, watched throughout.
    auto startOver = [&] {
        for (const auto& entry : fs::directory_iterator(directory))
            fs::remove(entry.path());
        fs::remove(secondName);
        // Not open to the watcher for an instant either.
        int made = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, earlierMode);
        EXPECT_EQ(write(made, earlier.data(), earlier.size()), static_cast<ssize_t>(earlier.size()));
        fchmod(made, earlierMode);
        close(made);
        if (save.secondName)
            fs::create_hard_link(file, secondName);
    };
    startOver();
    ASSERT_EQ(run({"-qq", "-o", (streams / "trace").string()}), exited(0));
    std::vector<std::pair<std::string, int>> calls = callsOfTheSave(streams / "trace");
    ASSERT_GT(calls.size(), 10u);

    // Another user watches where the test can be that user and reach the directory.
    std::optional<Watcher> watcher;
    if (geteuid() == 0 && whyOtherUsersCannotReachTemporaryFolders().empty()) {
        watcher = watchAs(member, directory);
        ASSERT_NE(watcher->pid, -1);
    }
    int leavingSomething = 0;
    for (const auto& [call, count] : calls) {
        std::string point = call + " " + std::to_string(count);
        SCOPED_TRACE(point);
        startOver();
        EXPECT_EQ(run(injecting(call + ":signal=KILL:when=" + std::to_string(count))), signalled(SIGKILL));
        std::map<std::string, std::string> left = directoryListing(directory);
        std::string atTheName = left[friday13FileName];
        EXPECT_TRUE(atTheName == earlier || isCompleteFile(atTheName, 2000, 2010)) << atTheName;
        EXPECT_TRUE(!save.secondName || fs::equivalent(file, secondName));
        left.erase(friday13FileName);
        for (const auto& [name, content] : left) {
            struct stat status {};
            ASSERT_EQ(lstat((directory / name).c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 07777 & ~earlierMode, 0u) << name << std::oct << " mode " << status.st_mode;
        }
        leavingSomething += left.empty() ? 0 : 1;
        EXPECT_EQ(run({}), exited(0));
        left = directoryListing(directory);
        EXPECT_EQ(left.size(), 1u);
        EXPECT_TRUE(isCompleteFile(left[friday13FileName], 2000, 2010));
        EXPECT_TRUE(!save.secondName || fs::equivalent(file, secondName));
    }
    if (save.mostLeaving != -1) {
        EXPECT_LE(leavingSomething, save.mostLeaving);
    }
    if (watcher) {
        EXPECT_EQ(stopWatching(*watcher), 0);
    }
    fs::remove_all(directory);
    fs::remove_all(streams);
}

// Only a kill between naming the unnamed file and moving it leaves it; in
// memory, the content has a hidden name from its copy to the move. A file
// with a second name, in a directory of the runner's, gets the content in
// place: the new content is longer than the earlier, and where the space is
// set aside (as on ext4, xfs, btrfs and tmpfs) it is written in one call.
INSTANTIATE_TEST_SUITE_P(Endings, KilledWhileSavingTest,
                         testing::Values(KilledSave{"WithUnnamedFiles", false, false, 1},
                                         KilledSave{"WithoutUnnamedFiles", true, false, -1},
                                         KilledSave{"InPlace", false, true, 0}),
                         [](const testing::TestParamInfo<KilledSave>& info) { return info.param.name; });

// The system call a run makes just before it first opens a file whose name
// ends so, by its name and how many calls of that name the run has made up
// to it, as strace counts them; no name when it opens none.
std::pair<std::string, int> callBeforeOpening(const fs::path& trace, const std::string& nameEnd)
{
    std::pair<std::string, int> before;
    for (const TracedCall& call : tracedCalls(trace)) {
        if (call.name == "openat" && call.line.find(nameEnd + "\"") != std::string::npos)
            return before;
        before = {call.name, call.count};
    }
    return {};
}

// A killed run's hidden file, swapped for a FIFO or a device by the time
// the next run's sweep opens it: the sweep opens nothing but the regular
// file it examined, and removes nothing else. A writer waiting at the FIFO
// tells whether anything opened it for reading.
TEST(LeftoverSweep, OpensAndRemovesNothingButTheFileItExamined)
{
    if (stracePath().empty())
        GTEST_SKIP() << "needs strace, to stop the run where a name can be swapped";
    fs::path directory = makeTemporaryDirectory();
    fs::path streams = makeTemporaryDirectory();
    std::ofstream(streams / "answers", std::ios::binary) << "0\n13\n5\n2000\n2010\n";
    const std::string leftover = "." + friday13FileName + ".1-0";
    auto startOver = [&] {
        for (const auto& entry : fs::directory_iterator(directory))
            fs::remove(entry.path());
        std::ofstream(directory / friday13FileName, std::ios::binary) << earlier;
        std::ofstream(directory / leftover, std::ios::binary) << "left by a killed run";
    };
    auto start = [&](const std::vector<std::string>& strace) {
        ProgramSetup setup{directory, ProgramInput::file, streams / "answers", ProgramConsole::file,
                           "/dev/null", streams / "errors"};
        setup.strace = strace;
        return startProgram(setup).pid;
    };
    startOver();
    ASSERT_EQ(describe(waitForProgram(start({"-qq", "-o", (streams / "trace").string()}))), exited(0));
    auto [call, count] = callBeforeOpening(streams / "trace", ".1-0");
    ASSERT_FALSE(call.empty());

    fs::path swapped = streams / "swapped";
    const struct {
        const char* name;
        mode_t type;
    } cases[] = {{"Fifo", S_IFIFO}, {"Device", S_IFCHR}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only root makes devices: the same as /dev/null.
        if (c.type == S_IFCHR && geteuid() != 0)
            continue;
        startOver();
        ASSERT_EQ(mknod(swapped.c_str(), c.type | 0600, c.type == S_IFCHR ? makedev(1, 3) : 0), 0)
            << std::strerror(errno);
        pid_t writer = -1;
        if (c.type == S_IFIFO) {
            writer = fork();
            if (writer == 0) {
                // Returns only once something opens the FIFO for reading.
                int end = open(swapped.c_str(), O_WRONLY | O_CLOEXEC);
                _exit(end == -1 ? 1 : 0);
            }
        }
        pid_t strace = start(injecting(call + ":signal=STOP:when=" + std::to_string(count)));
        pid_t program = programStoppedBy(strace);
        EXPECT_GT(program, 0);
        fs::rename(swapped, directory / leftover);
        if (program > 0)
            kill(program, SIGCONT);
        EXPECT_EQ(describe(waitForProgram(strace)), exited(0));

        struct stat status {};
        EXPECT_EQ(lstat((directory / leftover).c_str(), &status), 0) << "removed";
        EXPECT_EQ(status.st_mode & S_IFMT, c.type);
        EXPECT_TRUE(isCompleteFile(readFile(directory / friday13FileName), 2000, 2010));
        if (writer > 0) {
            int ended = 0;
            for (int tries = 0; ended == 0 && tries < 500; ++tries) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ended = waitpid(writer, nullptr, WNOHANG);
            }
            EXPECT_EQ(ended, 0) << "the FIFO was opened for reading";
            if (ended == 0) {
                kill(writer, SIGKILL);
                waitpid(writer, nullptr, 0);
            }
        }
    }
    fs::remove_all(directory);
    fs::remove_all(streams);
}

} // namespace
