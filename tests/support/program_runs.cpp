/*
 * Drives the shipped program as a child process and gathers what it left, so that tests can
 * compare it with independently built texts. A run goes from start, through answers and console
 * reads, to finish, which waits for the program, takes stock and deletes both temporary
 * directories. The Started record carries the run's paths, descriptors and console text between
 * these calls. Its streams are kept apart from the working directory, so a listing of that
 * directory shows only the earlier file and what the program did there. The remaining helpers
 * build expected bytes, messages and endings.
 */
#include "support/program_runs.h"

#include "support/dialogue_harness.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace fs = std::filesystem;
using namespace console;

namespace {

// Kept apart from the expected start because the timing report between them changes from run to
// run.
const std::string completeFileEnd = asResultsFileBytes("\n\n--- Presented by Quorvel ---\n");

// How many files without a name the process holds open: unnamed files of
// the directory, or files in memory.
int unnamedFiles(pid_t pid, const fs::path& directory)
{
    int count = 0;
    // The links under /proc show resolved paths, so the directory is made canonical before it is
    // compared.
    std::string prefix = fs::canonical(directory).string() + "/#";
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        // A descriptor may close between the listing and this read; the error then yields an empty
        // path, which matches neither prefix.
        std::error_code error;
        std::string target = fs::read_symlink(entry.path(), error).string();
        if ((target.starts_with(prefix) || target.starts_with("/memfd:")) && target.ends_with(" (deleted)"))
            ++count;
    }
    return count;
}

} // namespace

std::string fridaysThe13th(int firstYear, int lastYear)
{
    using namespace std::chrono;
    std::string lines;
    int hits = 0;
    for (int y = firstYear; y <= lastYear; ++y)
        for (unsigned m = 1; m <= 12; ++m)
            if (weekday{sys_days{year{y} / month{m} / 13}} == Friday) {
                char line[64];
                // Hits are numbered from 1 across the whole range, not per year: 2010 alone gives
                // one line, "    1：2010年 8月13日".
                std::snprintf(line, sizeof line, "%5d：%d年%2u月13日\n", ++hits, y, m);
                lines += line;
            }
    return lines + found(hits);
}

// Stops right after the start time's label, since the reading that follows cannot be known
// beforehand. The text is built with plain line feeds and converted once as a whole.
std::string completeFileStart(int firstYear, int lastYear)
{
    std::string first = std::to_string(firstYear);
    std::string last = std::to_string(lastYear);
    return asResultsFileBytes("13日の金曜日検索スクリプト\n\n--- Created by Quorvel ---\n\n\n" + jokePrompt + "0\n\n"
                              + dayPrompt + "13\n\n\n" + weekdayPrompt + "5\n\n" + startYearPrompt + first + "\n\n"
                              + endYearPrompt + last + "\n" + searchStart + first + "年 ～ " + last
                              + "年に13日の金曜日は……\n\n" + fridaysThe13th(firstYear, lastYear) + "\n\n検索開始時刻 = ");
}

bool isCompleteFile(const std::string& bytes, int firstYear, int lastYear)
{
    return bytes.starts_with(completeFileStart(firstYear, lastYear)) && bytes.ends_with(completeFileEnd);
}

Started start(ProgramInput input, ProgramConsole console, long long fileSizeLimit, long long openFileLimit,
              const Adjustment& adjust)
{
    Started run{makeTemporaryDirectory(), makeTemporaryDirectory(), {}, {}};
    // The unnamed stream is destroyed at the end of this statement, so the earlier file is written
    // and closed before the program starts.
    std::ofstream(run.directory / friday13FileName, std::ios::binary) << earlier;
    ProgramSetup setup{run.directory, input, run.streams, console, run.streams / "console", run.streams / "errors",
                       fileSizeLimit, openFileLimit};
    // Runs last, so it can override every field set above and still change the directory before
    // the program sees it.
    if (adjust)
        adjust(&setup);
    run.process = startProgram(setup);
    return run;
}

// Needs the input still open: after endInput the descriptor is -1 and the write fails the
// expectation. A short write fails it too.
void answer(Started* run, const std::string& text)
{
    EXPECT_EQ(write(run->process.inputWriter, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

void endInput(Started* run)
{
    close(run->process.inputWriter);
    // Tells finish that the pipe is already closed; closing the old number again could hit a
    // descriptor opened since.
    run->process.inputWriter = -1;
}

// Counts in everything read so far, not just in new output, so waiting for a second showing of a
// text needs times = 2. Because the pieces are joined in run->console, a text split between two
// reads is still found.
bool readUntil(Started* run, const std::string& text, int times)
{
    auto shown = [&] {
        int count = 0;
        for (std::size_t at = run->console.find(text); at != std::string::npos; at = run->console.find(text, at + 1))
            ++count;
        return count >= times;
    };
    char buffer[4096];
    while (!shown()) {
        pollfd readable{run->process.consoleReader, POLLIN, 0};
        // The ten seconds apply to each wait, not to the whole call, so steady output can keep it
        // going longer.
        if (poll(&readable, 1, 10000) != 1)
            return false;
        ssize_t got = read(run->process.consoleReader, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        run->console.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

// Derived from the errors file's folder, where finish looks for it under the same name; an
// adjustment that moves errorsFile moves this path away from there.
fs::path anotherName(const ProgramSetup& setup)
{
    return setup.errorsFile.parent_path() / "another name";
}

Ending finish(Started* run, int timeoutSeconds)
{
    // A program still waiting for an answer then meets the end of input instead of sitting out the
    // timeout.
    if (run->process.inputWriter != -1)
        endInput(run);
    fs::path file = run->directory / friday13FileName;
    // Braced initializers are evaluated in the order written, so the wait comes before every read
    // of what the program left.
    Ending ending{waitForProgram(run->process.pid, timeoutSeconds), readFile(run->streams / "errors"), directoryListing(run->directory),
                  inodeOf(file), fileMetadata(file), readFile(run->streams / "another name")};
    // Closed only after the wait, because a program still writing to a pipe without a reader would
    // fail for that reason alone.
    if (run->process.consoleReader != -1)
        close(run->process.consoleReader);
    fs::remove_all(run->directory);
    fs::remove_all(run->streams);
    return ending;
}

std::string exited(int code)
{
    return "exit " + std::to_string(code);
}

// Yields the same strings as exited and signalled, so a wait status can be compared with either:
// status 0 gives "exit 0".
std::string describe(int status)
{
    if (WIFEXITED(status))
        return exited(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("signal ") + strsignal(WTERMSIG(status));
    return "still running";
}

std::string signalled(int signal)
{
    return std::string("signal ") + strsignal(signal);
}

// Splits at white space, so no single expression may contain a space. "a b" adds -e inject=a -e
// inject=b after the fixed options.
std::vector<std::string> injecting(const std::string& expressions)
{
    std::vector<std::string> options = {"-qq", "-o", "/dev/null"};
    std::istringstream each(expressions);
    for (std::string expression; each >> expression;)
        options.insert(options.end(), {"-e", "inject=" + expression});
    return options;
}

AnsweredRun runAnswered(const fs::path& directory, const std::string& answers, const Adjustment& adjust)
{
    fs::path streams = makeTemporaryDirectory();
    std::ofstream(streams / "answers", std::ios::binary) << answers;
    ProgramSetup setup{directory, ProgramInput::file, streams / "answers", ProgramConsole::file, streams / "console",
                       streams / "errors"};
    if (adjust)
        adjust(&setup);
    // The wait stands first in the braces, so both files are read after the program has ended. The
    // caller's directory stays; only the streams go.
    AnsweredRun run{waitForProgram(startProgram(setup).pid), readFile(streams / "console"),
                    readFile(streams / "errors")};
    fs::remove_all(streams);
    return run;
}

std::string cannotCreateFile(int error)
{
    return "weekday-search: 結果ファイル「" + friday13FileName + "」を作成できません: " + std::strerror(error) + "\n";
}

std::string cannotWriteFile(int error)
{
    return "weekday-search: 結果ファイル「" + friday13FileName + "」に書き込めません: " + std::strerror(error) + "\n";
}

std::string cannotWriteConsole(int error)
{
    return std::string("weekday-search: 標準出力に書き込めません: ") + std::strerror(error) + "\n";
}

// Must follow start directly, while errno still holds the reason. When it returns true the run's
// directories are gone, even if the error was not EPERM and the expectation failed.
bool startRefused(Started* run)
{
    if (run->process.pid != -1)
        return false;
    // Saved first because the calls inside finish may overwrite errno.
    int error = errno;
    finish(run);
    EXPECT_EQ(error, EPERM) << std::strerror(error);
    return true;
}

std::string whyNotStartedAsAnotherUser(Started* run)
{
    if (run->process.pid != -1)
        return "";
    int error = errno;
    finish(run);
    std::string why = whyOtherUsersCannotReachTemporaryFolders();
    EXPECT_FALSE(why.empty()) << std::strerror(error);
    // Never empty on this path, so a caller testing for an empty reason does not go on with a run
    // that has no process.
    return why.empty() ? std::string("not started: ") + std::strerror(error) : why;
}

void expectUnnamedContent(const Started& run)
{
    EXPECT_EQ(unnamedFiles(run.process.pid, run.directory), 1);
    EXPECT_EQ(directoryListing(run.directory), (std::map<std::string, std::string>{{friday13FileName, earlier}}));
}

// For question 3 it answers 1 and 2, each after its prompt has shown, then waits for the third
// prompt. A failed assertion only leaves this function, so the caller goes on unless it checks for
// the failure.
void atPrompt(Started* run, int question)
{
    for (int asked = 1; asked < question; ++asked) {
        ASSERT_TRUE(readUntil(run, prompts[asked - 1])) << run->console;
        answer(run, shortSearch[static_cast<std::size_t>(asked - 1)]);
    }
    ASSERT_TRUE(readUntil(run, prompts[question - 1])) << run->console;
    // From the start year on, the unfinished file is open, but without a name.
    if (question >= 4)
        expectUnnamedContent(*run);
}

void answerAll(Started* run)
{
    for (const std::string& line : shortSearch)
        answer(run, line);
}

// The owner is set before the mode because chown may clear the set-user-ID and set-group-ID bits.
void own(const fs::path& path, uid_t user, gid_t group, mode_t mode)
{
    ASSERT_EQ(chown(path.c_str(), user, group), 0) << std::strerror(errno);
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << std::strerror(errno);
}
