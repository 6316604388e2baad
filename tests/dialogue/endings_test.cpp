// Every way a run of the shipped binary ends, each in a directory that holds
// the results file of an earlier run: what is left there afterwards, how the
// process ended and what it said on standard error.
#include "support/console_texts.h"
#include "support/dialogue_harness.h"
#include "support/program_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <grp.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace console;

const std::string resultsFileName = "13日の金曜日検索結果.txt";
const std::string earlier = "13日の金曜日検索スクリプト: an earlier run's file\r\n";

// Friday the 13th, answered one question at a time.
const std::vector<std::string> shortSearch = {"0\n", "13\n", "5\n", "2000\n", "2010\n"};
const std::vector<std::string> longestSearch = {"0\n", "13\n", "5\n", "1000\n", "9999\n"};
const std::string prompts[] = {jokePrompt, dayPrompt, weekdayPrompt, startYearPrompt, endYearPrompt};

// The hit lines of a search for Friday the 13th, by std::chrono's calendar.
std::string fridaysThe13th(int firstYear, int lastYear)
{
    using namespace std::chrono;
    std::string lines;
    int hits = 0;
    for (int y = firstYear; y <= lastYear; ++y)
        for (unsigned m = 1; m <= 12; ++m)
            if (weekday{sys_days{year{y} / month{m} / 13}} == Friday) {
                char line[64];
                std::snprintf(line, sizeof line, "%5d：%d年%2u月13日\n", ++hits, y, m);
                lines += line;
            }
    return lines + found(hits);
}

// The results file of a whole run up to its timing report, and its end.
std::string completeFileStart(int firstYear, int lastYear)
{
    std::string first = std::to_string(firstYear);
    std::string last = std::to_string(lastYear);
    return asResultsFileBytes("13日の金曜日検索スクリプト\n\n--- Created by Quorvel ---\n\n\n" + jokePrompt + "0\n\n"
                              + dayPrompt + "13\n\n\n" + weekdayPrompt + "5\n\n" + startYearPrompt + first + "\n\n"
                              + endYearPrompt + last + "\n" + searchStart + first + "年 ～ " + last
                              + "年に13日の金曜日は……\n\n" + fridaysThe13th(firstYear, lastYear) + "\n\n検索開始時刻 = ");
}
const std::string completeFileEnd = asResultsFileBytes("\n\n--- Presented by Quorvel ---\n");

bool isCompleteFile(const std::string& bytes, int firstYear, int lastYear)
{
    return bytes.starts_with(completeFileStart(firstYear, lastYear)) && bytes.ends_with(completeFileEnd);
}

// One started program, its working directory holding the earlier file.
struct Started {
    fs::path directory;
    fs::path streams; // its input and standard error, kept out of the directory
    ProgramProcess process;
    std::string console; // what the test has read of it so far
};

// Changes what startProgram is given, or the directory before the start.
using Adjustment = std::function<void(ProgramSetup*)>;

// Standard input is a pipe the test writes, or a directory, which cannot be read.
Started start(ProgramInput input, ProgramConsole console, long long fileSizeLimit = -1, long long openFileLimit = -1,
              const Adjustment& adjust = nullptr)
{
    Started run{makeTemporaryDirectory(), makeTemporaryDirectory(), {}, {}};
    std::ofstream(run.directory / resultsFileName, std::ios::binary) << earlier;
    ProgramSetup setup{run.directory, input, run.streams, console, run.streams / "console", run.streams / "errors",
                       fileSizeLimit, openFileLimit};
    if (adjust)
        adjust(&setup);
    run.process = startProgram(setup);
    return run;
}

void answer(Started* run, const std::string& text)
{
    EXPECT_EQ(write(run->process.inputWriter, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

void endInput(Started* run)
{
    close(run->process.inputWriter);
    run->process.inputWriter = -1;
}

// Reads the console until the text has shown the given number of times;
// false when the console ends first or nothing comes for ten seconds.
bool readUntil(Started* run, const std::string& text, int times = 1)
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
        if (poll(&readable, 1, 10000) != 1)
            return false;
        ssize_t got = read(run->process.consoleReader, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        run->console.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

ino_t inodeOf(const fs::path& file)
{
    struct stat status {};
    return lstat(file.c_str(), &status) == 0 ? status.st_ino : 0;
}

struct Ending {
    int status;     // the wait status
    std::string errors;
    std::map<std::string, std::string> left; // the directory afterwards
    ino_t inode;                             // the results file's
    std::map<std::string, std::string> metadata; // the results file's, as fileMetadata gives it
    std::string otherName;                       // what anotherName holds
};

// Another name of the earlier file, or a file someone linked to the
// results file's name, kept beside the run's streams on the same file system.
fs::path anotherName(const ProgramSetup& setup)
{
    return setup.errorsFile.parent_path() / "another name";
}

Ending finish(Started* run)
{
    if (run->process.inputWriter != -1)
        endInput(run);
    fs::path file = run->directory / resultsFileName;
    Ending ending{waitForProgram(run->process.pid), readFile(run->streams / "errors"), directoryListing(run->directory),
                  inodeOf(file), fileMetadata(file), readFile(run->streams / "another name")};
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

// strace's options for doing to the program what the expression says.
std::vector<std::string> injecting(const std::string& expression)
{
    return {"-qq", "-o", "/dev/null", "-e", "inject=" + expression};
}

const std::string inputEnded = "weekday-search: すべての質問に答える前に入力が終わりました。\n";

std::string cannotWriteFile(int error)
{
    return "weekday-search: 結果ファイル「" + resultsFileName + "」に書き込めません: " + std::strerror(error) + "\n";
}

std::string cannotWriteConsole(int error)
{
    return std::string("weekday-search: 標準出力に書き込めません: ") + std::strerror(error) + "\n";
}

// Whether the system refused to start the program as the case asks (a PID
// namespace of its own needs a privilege): the case is skipped then. Any
// other failure to start fails it.
bool startRefused(Started* run)
{
    if (run->process.pid != -1)
        return false;
    int error = errno;
    finish(run);
    EXPECT_EQ(error, EPERM) << std::strerror(error);
    return true;
}

// Why a case run by another user did not start, or empty when it did: that
// user must reach the temporary folders (the program runs from a copy there),
// and the case is skipped where it cannot. Any other failure to start fails it.
std::string whyNotStartedAsAnotherUser(Started* run)
{
    if (run->process.pid != -1)
        return "";
    int error = errno;
    finish(run);
    std::string why = whyOtherUsersCannotReachTemporaryFolders();
    EXPECT_FALSE(why.empty()) << std::strerror(error);
    return why.empty() ? std::string("not started: ") + std::strerror(error) : why;
}

// Endings before the run completes: the earlier file must stay as it was and
// nothing else may be left beside it.
struct EarlyEnd {
    std::string name;
    std::function<void(Started*)> drive; // from the start to the moment of the ending
    ProgramInput input;
    ProgramConsole console;
    long long fileSizeLimit;
    long long openFileLimit;
    std::string status;
    std::string errors;
    Adjustment adjust = nullptr;
};

void PrintTo(const EarlyEnd& end, std::ostream* out)
{
    *out << end.name;
}

// How many files without a name the process holds open: unnamed files of
// the directory, or files in memory.
int unnamedFiles(pid_t pid, const fs::path& directory)
{
    int count = 0;
    std::string prefix = fs::canonical(directory).string() + "/#";
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        std::error_code error;
        std::string target = fs::read_symlink(entry.path(), error).string();
        if ((target.starts_with(prefix) || target.starts_with("/memfd:")) && target.ends_with(" (deleted)"))
            ++count;
    }
    return count;
}

// While the run writes its results file, the content is a file without a
// name: nothing stands beside the earlier file.
void expectUnnamedContent(const Started& run)
{
    EXPECT_EQ(unnamedFiles(run.process.pid, run.directory), 1);
    EXPECT_EQ(directoryListing(run.directory), (std::map<std::string, std::string>{{resultsFileName, earlier}}));
}

// Answers the questions before the given one (1 to 5) and waits at its prompt.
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

// Gives every answer of the short search at once.
void answerAll(Started* run)
{
    for (const std::string& line : shortSearch)
        answer(run, line);
}

std::vector<EarlyEnd> earlyEnds()
{
    std::vector<EarlyEnd> ends;
    const struct {
        const char* name;
        int number;
    } signals[] = {{"Interrupt", SIGINT}, {"Termination", SIGTERM}, {"Hangup", SIGHUP}, {"Kill", SIGKILL}};
    for (const auto& signal : signals) {
        int number = signal.number;
        for (int question = 1; question <= 5; ++question)
            ends.push_back({std::string(signal.name) + "AtQuestion" + std::to_string(question),
                            [question, number](Started* run) {
                                atPrompt(run, question);
                                kill(run->process.pid, number);
                            },
                            ProgramInput::pipe, ProgramConsole::pipe, -1, -1, signalled(number), ""});
        // A console nobody reads holds the search up with its file half written.
        ends.push_back({std::string(signal.name) + "DuringAHeldUpSearch",
                        [number](Started* run) {
                            for (const std::string& line : longestSearch)
                                answer(run, line);
                            ASSERT_TRUE(readUntil(run, "は……")) << run->console;
                            std::this_thread::sleep_for(std::chrono::milliseconds(200));
                            expectUnnamedContent(*run);
                            kill(run->process.pid, number);
                        },
                        ProgramInput::pipe, ProgramConsole::pipe, -1, -1, signalled(number), ""});
        // Process 1 of a PID namespace (a container without an init): the
        // system ignores a signal left to its default action there, so the
        // program ends with the status a shell would give.
        if (number != SIGKILL)
            ends.push_back({std::string(signal.name) + "AtQuestion4AsProcess1",
                            [number](Started* run) {
                                atPrompt(run, 4);
                                kill(run->process.pid, number);
                            },
                            ProgramInput::pipe, ProgramConsole::pipe, -1, -1, exited(128 + number), "",
                            [](ProgramSetup* setup) { setup->firstOfPidNamespace = true; }});
    }
    // Where the directory allows no unnamed file, the content waits in memory.
    ends.push_back({"InterruptAtQuestion4WithoutUnnamedFiles",
                    [](Started* run) {
                        atPrompt(run, 4);
                        kill(run->process.pid, SIGINT);
                    },
                    ProgramInput::pipe, ProgramConsole::pipe, -1, -1, signalled(SIGINT), "",
                    [](ProgramSetup* setup) { setup->withoutUnnamedFiles = true; }});
    for (int question = 1; question <= 5; ++question)
        ends.push_back({"EndOfInputAtQuestion" + std::to_string(question),
                        [question](Started* run) {
                            atPrompt(run, question);
                            endInput(run);
                        },
                        ProgramInput::pipe, ProgramConsole::pipe, -1, -1, exited(1), inputEnded});
    ends.push_back({"FileSizeLimit",
                    answerAll,
                    ProgramInput::pipe, ProgramConsole::pipe, 256, -1, exited(1), cannotWriteFile(EFBIG)});
    // The results file takes the last descriptor, its converter finds none.
    ends.push_back({"NoDescriptorLeftForTheConverter",
                    answerAll,
                    ProgramInput::pipe, ProgramConsole::pipe, -1, 4, exited(1), cannotWriteFile(EMFILE)});
    return ends;
}

class EarlyEndTest : public testing::TestWithParam<EarlyEnd> {};

TEST_P(EarlyEndTest, LeavesTheEarlierFileAsItWasAndNothingBeside)
{
    const EarlyEnd& end = GetParam();
    Started run = start(end.input, end.console, end.fileSizeLimit, end.openFileLimit, end.adjust);
    if (startRefused(&run))
        GTEST_SKIP() << "not permitted to start it so here";
    end.drive(&run);
    Ending ending = finish(&run);
    EXPECT_EQ(describe(ending.status), end.status);
    EXPECT_EQ(ending.errors, end.errors);
    EXPECT_EQ(ending.left, (std::map<std::string, std::string>{{resultsFileName, earlier}}));
}

INSTANTIATE_TEST_SUITE_P(Endings, EarlyEndTest, testing::ValuesIn(earlyEnds()),
                         [](const testing::TestParamInfo<EarlyEnd>& info) { return info.param.name; });

// Runs that complete: the earlier file is replaced by the whole new one, and
// nothing else is left.
struct CompleteEnd {
    std::string name;
    std::function<void(const fs::path&)> prepare; // the directory, before the start
    std::function<void(Started*)> drive;
    ProgramConsole console;
    std::string status;
    std::string errors;
    std::map<std::string, std::string> alsoLeft; // beside the results file
    Adjustment adjust = nullptr;
};

void PrintTo(const CompleteEnd& end, std::ostream* out)
{
    *out << end.name;
}

// What runs killed at the wrong moment left as process 1, in this version
// or earlier ones: hidden files named as this run would name its own.
std::map<std::string, std::string> hiddenFilesOfKilledRuns()
{
    std::map<std::string, std::string> files;
    for (int attempt = 0; attempt < 100; ++attempt)
        files["." + resultsFileName + ".1-" + std::to_string(attempt)] = "left by a killed run";
    return files;
}

void interruptDuringTheFinalPause(Started* run)
{
    answerAll(run);
    ASSERT_TRUE(readUntil(run, "検索結果の保存と終了処理中"));
    for (int waited = 0; waited < 2000 && directoryListing(run->directory)[resultsFileName] == earlier; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kill(run->process.pid, SIGINT);
}

std::vector<CompleteEnd> completeEnds()
{
    auto nothing = [](const fs::path&) {};
    auto asProcess1 = [](ProgramSetup* setup) { setup->firstOfPidNamespace = true; };
    auto withTheRealPause = [](ProgramSetup* setup) { setup->realPause = true; };
    return {
        // A reader that leaves early (| head) is no failure: the file is still completed.
        {"ConsoleReaderLeaves", nothing,
         [](Started* run) {
             ASSERT_TRUE(readUntil(run, jokePrompt));
             close(run->process.consoleReader);
             run->process.consoleReader = -1;
             answerAll(run);
         },
         ProgramConsole::pipe, exited(0), "", {}},
        {"ConsoleFull", nothing, answerAll, ProgramConsole::devFull, exited(1), cannotWriteConsole(ENOSPC), {}},
        // The link is replaced; its target, an earlier file, is left alone.
        {"SymlinkAtTheName",
         [](const fs::path& directory) {
             fs::rename(directory / resultsFileName, directory / "target");
             fs::create_symlink("target", directory / resultsFileName);
         },
         answerAll, ProgramConsole::file, exited(0), "", {{"target", earlier}}},
        // A plain open would wait for a reader of the FIFO, forever.
        {"FifoAtTheName",
         [](const fs::path& directory) {
             fs::remove(directory / resultsFileName);
             ASSERT_EQ(mkfifo((directory / resultsFileName).c_str(), 0644), 0);
         },
         answerAll, ProgramConsole::file, exited(0), "", {}},
        // Once the file is in place, the pause that follows may be cut short.
        {"InterruptDuringTheFinalPause", nothing, interruptDuringTheFinalPause, ProgramConsole::pipe,
         signalled(SIGINT), "", {}, withTheRealPause},
        {"InterruptDuringTheFinalPauseAsProcess1", nothing, interruptDuringTheFinalPause, ProgramConsole::pipe,
         exited(128 + SIGINT), "", {},
         [](ProgramSetup* setup) {
             setup->firstOfPidNamespace = true;
             setup->realPause = true;
         }},
        // Nobody holds them: they are removed, and no obstacle.
        {"HiddenFilesOfKilledRunsAsProcess1",
         [](const fs::path& directory) {
             for (const auto& [name, content] : hiddenFilesOfKilledRuns())
                 std::ofstream(directory / name, std::ios::binary) << content;
         },
         answerAll, ProgramConsole::file, exited(0), "", {}, asProcess1},
        // The content waits in memory and is copied into a file made at the end.
        {"WithoutUnnamedFiles", nothing, answerAll, ProgramConsole::file, exited(0), "", {},
         [](ProgramSetup* setup) { setup->withoutUnnamedFiles = true; }},
    };
}

class CompleteEndTest : public testing::TestWithParam<CompleteEnd> {};

TEST_P(CompleteEndTest, ReplacesTheEarlierFileWithTheWholeNewOne)
{
    const CompleteEnd& end = GetParam();
    fs::path streams = makeTemporaryDirectory();
    Started run{makeTemporaryDirectory(), streams, {}, {}};
    std::ofstream(run.directory / resultsFileName, std::ios::binary) << earlier;
    end.prepare(run.directory);
    ProgramSetup setup{run.directory, ProgramInput::pipe, {}, end.console, "/dev/null", streams / "errors"};
    if (end.adjust)
        end.adjust(&setup);
    run.process = startProgram(setup);
    if (startRefused(&run))
        GTEST_SKIP() << "not permitted to start it so here";
    end.drive(&run);
    Ending ending = finish(&run);
    EXPECT_EQ(describe(ending.status), end.status);
    EXPECT_EQ(ending.errors, end.errors);
    EXPECT_TRUE(isCompleteFile(ending.left[resultsFileName], 2000, 2010)) << ending.left[resultsFileName];
    ending.left.erase(resultsFileName);
    EXPECT_EQ(ending.left, end.alsoLeft);
}

INSTANTIATE_TEST_SUITE_P(Endings, CompleteEndTest, testing::ValuesIn(completeEnds()),
                         [](const testing::TestParamInfo<CompleteEnd>& info) { return info.param.name; });

// Ways the program is started: a standard stream closed or of another kind
// than a terminal, signals left ignored by whoever started it (nohup, a
// background job), standard error on the console itself (a terminal, 2>&1).
// Each run starts in a directory holding an earlier results file; all the
// console shows, standard error, the exit status and what the name then
// holds are checked.
struct StartCondition {
    std::string name;
    Adjustment adjust; // how it is started, over a pipe at each end and standard error to a file
    std::function<void(Started*)> drive;
    std::string console; // with timingReport for a complete run's report, whose readings vary
    std::string errors;
    std::string status;
    std::string left; // at the results file's name, or wholeNewFile
};

void PrintTo(const StartCondition& condition, std::ostream* out)
{
    *out << condition.name;
}

const std::string timingReport = "<the timing report>";
const std::string wholeNewFile = "<the whole new file>";

// The console of a whole run of the short search, with the messages that
// standard error joined to it shows when the results file is started and at
// the end.
std::string wholeRun(const std::string& atTheFile = "", const std::string& atTheEnd = "")
{
    return greeting + ordinaryConditions + atTheFile + yearQuestions + searchStart
        + "2000年 ～ 2010年に13日の金曜日は……\n\n" + fridaysThe13th(2000, 2010) + timingReport + farewell + atTheEnd;
}

// The console with the timing report of a complete run as timingReport.
std::string withoutReadings(const std::string& console)
{
    std::size_t start = console.find("\n\n検索開始時刻 = ");
    std::size_t end = console.find("\n\n--- Presented by Quorvel ---", start);
    if (start == std::string::npos || end == std::string::npos)
        return console;
    return console.substr(0, start) + timingReport + console.substr(end);
}

// Ends the input, if the test writes it, and reads the console to its end.
void readToTheEnd(Started* run)
{
    if (run->process.inputWriter != -1)
        endInput(run);
    if (run->process.consoleReader == -1)
        return;
    char buffer[4096];
    pollfd readable{run->process.consoleReader, POLLIN, 0};
    for (ssize_t got = 1; got > 0 && poll(&readable, 1, 10000) == 1;) {
        got = read(run->process.consoleReader, buffer, sizeof buffer);
        if (got > 0)
            run->console.append(buffer, static_cast<std::size_t>(got));
    }
}

// The input ends only once the program has had to wait for more of it.
void endInputAfterAWait(Started* run)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    endInput(run);
}

std::string cannotRead(int error)
{
    return std::string("weekday-search: 標準入力を読めません: ") + std::strerror(error) + "\n";
}

std::vector<StartCondition> startConditions()
{
    auto nothing = [](Started*) {};
    auto fromNull = [](ProgramSetup* setup) {
        setup->input = ProgramInput::file;
        setup->inputFile = "/dev/null";
    };
    auto fromADirectory = [](ProgramSetup* setup) {
        setup->input = ProgramInput::file;
        setup->inputFile = setup->workingDirectory;
    };
    auto errorsOnTheConsole = [](ProgramSetup* setup) { setup->errors = ProgramErrors::console; };
    const std::string atTheFirstQuestion = greeting + jokePrompt;
    std::vector<StartCondition> conditions = {
        // A stream closed at start is taken as /dev/null, read-only: the input ends at once, writes fail.
        {"StandardInputClosed", [](ProgramSetup* setup) { setup->input = ProgramInput::closed; }, nothing,
         atTheFirstQuestion, inputEnded, exited(1), earlier},
        {"StandardInputIsDevNull", fromNull, nothing, atTheFirstQuestion, inputEnded, exited(1), earlier},
        {"StandardInputIsADirectory", fromADirectory, nothing, atTheFirstQuestion, cannotRead(EISDIR), exited(1),
         earlier},
        {"StandardOutputClosed", [](ProgramSetup* setup) { setup->console = ProgramConsole::closed; }, answerAll, "",
         cannotWriteConsole(EBADF), exited(1), wholeNewFile},
        {"StandardErrorClosed", [](ProgramSetup* setup) { setup->errors = ProgramErrors::closed; }, answerAll,
         wholeRun(), "", exited(0), wholeNewFile},
        {"NonBlockingInputEndsAfterAWait",
         [](ProgramSetup* setup) { setup->input = ProgramInput::nonBlockingPipe; },
         [](Started* run) {
             atPrompt(run, 2);
             endInputAfterAWait(run);
         },
         greeting + jokePrompt + "\n" + dayPrompt, inputEnded, exited(1), earlier},
        // What came before the end is the whole answer: a start year of 20.
        {"NonBlockingInputEndsHalfWayThroughAnAnswer",
         [](ProgramSetup* setup) { setup->input = ProgramInput::nonBlockingPipe; },
         [](Started* run) {
             answer(run, "0\n13\n5\n20");
             endInputAfterAWait(run);
         },
         greeting + ordinaryConditions + asked(startYearPrompt, yearRejection, 1), inputEnded, exited(1), earlier},
        // The reader leaves at the first question; the program is not ended by it.
        {"PipeSignalIgnored", [](ProgramSetup* setup) { setup->ignoredSignals = {SIGPIPE}; },
         [](Started* run) {
             ASSERT_TRUE(readUntil(run, jokePrompt));
             close(run->process.consoleReader);
             run->process.consoleReader = -1;
             answerAll(run);
         },
         atTheFirstQuestion, "", exited(0), wholeNewFile},
        // Every message on a line of its own, after all the console showed before it.
        {"EndOfInputWithErrorsOnTheConsole",
         [=](ProgramSetup* setup) {
             fromNull(setup);
             errorsOnTheConsole(setup);
         },
         nothing, atTheFirstQuestion + "\n" + inputEnded, "", exited(1), earlier},
        {"UnreadableInputWithErrorsOnTheConsole",
         [=](ProgramSetup* setup) {
             fromADirectory(setup);
             errorsOnTheConsole(setup);
         },
         nothing, atTheFirstQuestion + "\n" + cannotRead(EISDIR), "", exited(1), earlier},
        {"ResultsFileCannotBeCreatedWithErrorsOnTheConsole",
         [=](ProgramSetup* setup) {
             fs::remove(setup->workingDirectory / resultsFileName);
             fs::create_directory(setup->workingDirectory / resultsFileName);
             errorsOnTheConsole(setup);
         },
         answerAll,
         wholeRun("weekday-search: 結果ファイル「" + resultsFileName + "」を作成できません: " + std::strerror(EISDIR)
                  + "\n"),
         "", exited(1), "not a regular file"},
        // The results file takes the last descriptor, its converter finds none.
        {"ResultsFileCannotBeWrittenWithErrorsOnTheConsole",
         [=](ProgramSetup* setup) {
             setup->openFileLimit = 4;
             errorsOnTheConsole(setup);
         },
         answerAll, wholeRun("", cannotWriteFile(EMFILE)), "", exited(1), earlier},
    };
    // A signal ignored from the start stays ignored: one that comes later
    // does not end the run.
    const struct {
        const char* name;
        int number;
    } ignored[] = {{"HangupIgnored", SIGHUP}, {"InterruptIgnored", SIGINT}, {"TerminationIgnored", SIGTERM}};
    for (const auto& signal : ignored) {
        int number = signal.number;
        conditions.push_back({signal.name, [number](ProgramSetup* setup) { setup->ignoredSignals = {number}; },
                              [number](Started* run) {
                                  atPrompt(run, 4);
                                  kill(run->process.pid, number);
                                  answer(run, "2000\n2010\n");
                              },
                              wholeRun(), "", exited(0), wholeNewFile});
    }
    return conditions;
}

class StartConditionTest : public testing::TestWithParam<StartCondition> {};

TEST_P(StartConditionTest, ShowsAndLeavesWhatItShould)
{
    const StartCondition& condition = GetParam();
    Started run = start(ProgramInput::pipe, ProgramConsole::pipe, -1, -1, condition.adjust);
    ASSERT_NE(run.process.pid, -1) << std::strerror(errno);
    condition.drive(&run);
    readToTheEnd(&run);
    Ending ending = finish(&run);
    EXPECT_EQ(withoutReadings(run.console), condition.console);
    EXPECT_EQ(ending.errors, condition.errors);
    EXPECT_EQ(describe(ending.status), condition.status);
    ASSERT_EQ(ending.left.size(), 1u);
    if (condition.left == wholeNewFile)
        EXPECT_TRUE(isCompleteFile(ending.left[resultsFileName], 2000, 2010)) << ending.left[resultsFileName];
    else
        EXPECT_EQ(ending.left[resultsFileName], condition.left);
}

INSTANTIATE_TEST_SUITE_P(Endings, StartConditionTest, testing::ValuesIn(startConditions()),
                         [](const testing::TestParamInfo<StartCondition>& info) { return info.param.name; });

// Two runs in one directory: each completes, and the file left is the whole
// file of the one that finished last.
TEST(TwoRuns, TheLastToFinishLeavesItsWholeFile)
{
    fs::path directory = makeTemporaryDirectory();
    fs::path streams = makeTemporaryDirectory();
    std::ofstream(directory / resultsFileName, std::ios::binary) << earlier;
    auto startIn = [&](const char* errors) {
        return startProgram(
            {directory, ProgramInput::pipe, {}, ProgramConsole::file, "/dev/null", streams / errors});
    };
    ProgramProcess first = startIn("first");
    ProgramProcess second = startIn("second");
    auto say = [](const ProgramProcess& process, const std::string& text) {
        EXPECT_EQ(write(process.inputWriter, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    };
    // Both have their files open before either finishes.
    say(first, "0\n13\n5\n2000\n");
    say(second, "0\n13\n5\n2011\n");
    say(first, "2010\n");
    close(first.inputWriter);
    EXPECT_EQ(describe(waitForProgram(first.pid)), exited(0));
    say(second, "2020\n");
    close(second.inputWriter);
    EXPECT_EQ(describe(waitForProgram(second.pid)), exited(0));

    std::map<std::string, std::string> left = directoryListing(directory);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(isCompleteFile(left[resultsFileName], 2011, 2020)) << left[resultsFileName];
    fs::remove_all(directory);
    fs::remove_all(streams);
}

// A run caught at the instant its content has a hidden name of its own is
// not taken for one killed there: another run that saves meanwhile leaves
// its file alone, and it completes its save.
TEST(TwoRuns, OneAtTheMoveIsNotTakenForAKilledOne)
{
    if (stracePath().empty())
        GTEST_SKIP() << "needs strace, to stop a run at the move";
    fs::path directory = makeTemporaryDirectory();
    fs::path streams = makeTemporaryDirectory();
    std::ofstream(directory / resultsFileName, std::ios::binary) << earlier;
    std::ofstream(streams / "first", std::ios::binary) << "0\n13\n5\n2000\n2010\n";
    std::ofstream(streams / "second", std::ios::binary) << "0\n13\n5\n2011\n2020\n";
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

    setup.inputFile = streams / "second";
    setup.strace = {};
    EXPECT_EQ(describe(waitForProgram(startProgram(setup).pid)), exited(0));
    EXPECT_EQ(hidden(), firstsFile);
    // strace's child, the program itself, goes on.
    std::string pid = std::to_string(first.pid);
    pid_t program = std::stoi("0" + readFile("/proc/" + pid + "/task/" + pid + "/children"));
    EXPECT_GT(program, 0);
    kill(program > 0 ? program : first.pid, program > 0 ? SIGCONT : SIGKILL);
    EXPECT_EQ(describe(waitForProgram(first.pid)), exited(0));
    std::map<std::string, std::string> left = directoryListing(directory);
    EXPECT_EQ(left.size(), 1u);
    EXPECT_TRUE(isCompleteFile(left[resultsFileName], 2000, 2010));
    fs::remove_all(directory);
    fs::remove_all(streams);
}

// Output goes out in blocks, but each prompt shows before the program waits
// for its answer, a prompt asked again included.
TEST(Prompts, EachShowsBeforeItsAnswerIsRead)
{
    Started run = start(ProgramInput::pipe, ProgramConsole::pipe);
    const struct {
        const std::string& prompt;
        int times; // shown so far
        const char* answer;
    } steps[] = {
        {jokePrompt, 1, "2\n"},         {jokePrompt, 2, "0\n"},         {dayPrompt, 1, "13\n"},
        {weekdayPrompt, 1, "5\n"},      {startYearPrompt, 1, "999\n"},  {startYearPrompt, 2, "2000\n"},
        {endYearPrompt, 1, "2010\n"},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(readUntil(&run, step.prompt, step.times)) << run.console;
        answer(&run, step.answer);
    }
    EXPECT_TRUE(readUntil(&run, farewell));
    EXPECT_EQ(describe(finish(&run).status), exited(0));
}

// A console set non-blocking by whoever started the program gets every byte,
// however slowly it is read.
TEST(NonBlockingConsole, LosesNothing)
{
    Started run = start(ProgramInput::pipe, ProgramConsole::nonBlockingPipe);
    for (const std::string& line : longestSearch)
        answer(&run, line);
    endInput(&run);
    char buffer[4096];
    for (ssize_t got = 1; got != 0;) {
        got = read(run.process.consoleReader, buffer, sizeof buffer);
        if (got > 0)
            run.console.append(buffer, static_cast<std::size_t>(got));
        else if (got == -1 && errno != EINTR)
            break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    Ending ending = finish(&run);
    EXPECT_EQ(describe(ending.status), exited(0));
    const std::string untilTheReport = greeting + ordinaryConditions + yearQuestions + searchStart
        + "1000年 ～ 9999年に13日の金曜日は……\n\n" + fridaysThe13th(1000, 9999);
    EXPECT_TRUE(run.console.starts_with(untilTheReport));
    EXPECT_TRUE(run.console.ends_with(farewell));
    EXPECT_TRUE(isCompleteFile(ending.left[resultsFileName], 1000, 9999));
}

// Users and groups for the cases that need more than one; no accounts need
// exist for them.
constexpr uid_t owner = 4001;
constexpr uid_t member = 4002; // another user, in the shared group
constexpr gid_t sharedGroup = 4000;

void own(const fs::path& path, uid_t user, gid_t group, mode_t mode)
{
    ASSERT_EQ(chown(path.c_str(), user, group), 0) << std::strerror(errno);
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << std::strerror(errno);
}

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
    own(setup->workingDirectory / resultsFileName, owner, owner, 0640);
}

void linkElsewhere(ProgramSetup* setup)
{
    fs::create_hard_link(setup->workingDirectory / resultsFileName, anotherName(*setup));
}

// Another user links a file of root's from elsewhere to the results file's
// name, as the system lets anyone do where protected_hardlinks is off.
void plantLink(ProgramSetup* setup)
{
    fs::path victim = anotherName(*setup);
    std::ofstream(victim, std::ios::binary) << earlier;
    own(victim, 0, 0, 0600);
    fs::remove(setup->workingDirectory / resultsFileName);
    fs::create_hard_link(victim, setup->workingDirectory / resultsFileName);
}

std::vector<KeptCase> keptCases()
{
    return {
        // Another member of the group runs: it cannot give the file to its owner.
        {"GroupSharedInASetgidDirectory",
         [](ProgramSetup* setup) {
             own(setup->workingDirectory, owner, sharedGroup, 02775);
             own(setup->workingDirectory / resultsFileName, owner, sharedGroup, 0664);
             setup->runner = Runner{member, member, {sharedGroup}};
         },
         true},
        {"RootInAUsersDirectory", rootInAUsersDirectory, false},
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
             own(setup->workingDirectory / resultsFileName, member, member, 0644);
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
             own(setup->workingDirectory / resultsFileName, owner, sharedGroup, 0664);
             linkElsewhere(setup);
         },
         false},
    };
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
        before = fileMetadata(setup->workingDirectory / resultsFileName);
        inode = inodeOf(setup->workingDirectory / resultsFileName);
    });
    if (std::string why = whyNotStartedAsAnotherUser(&run); !why.empty())
        GTEST_SKIP() << why;
    answerAll(&run);
    Ending ending = finish(&run);
    EXPECT_EQ(describe(ending.status), exited(0));
    EXPECT_EQ(ending.errors, "");
    ASSERT_EQ(ending.left.size(), 1u);
    EXPECT_TRUE(isCompleteFile(ending.left[resultsFileName], 2000, 2010)) << ending.left[resultsFileName];
    EXPECT_EQ(ending.metadata, before);
    EXPECT_EQ(ending.inode == inode, GetParam().inPlace);
    // The earlier file's other name, if it has one: rewritten with it, or as it was.
    if (!ending.otherName.empty()) {
        EXPECT_EQ(ending.otherName, GetParam().inPlace ? ending.left[resultsFileName] : earlier);
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, KeptTest, testing::ValuesIn(keptCases()),
                         [](const testing::TestParamInfo<KeptCase>& info) { return info.param.name; });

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
            file = setup->workingDirectory / resultsFileName;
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
        EXPECT_EQ(ending.left, (std::map<std::string, std::string>{{resultsFileName, earlier}}));
        EXPECT_EQ(ending.metadata, before);
        EXPECT_EQ(ending.inode, inode);
    }
}

// The earlier file rewritten in place on a file system that fills up: the
// space is set aside before the first byte is written, so that the earlier
// file stays whole where it cannot be had, and a disk with room for the
// content once takes it in place.
TEST(RewriteInPlace, FullDiskLeavesTheEarlierFileWhole)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to mount a small file system and to run as another user";
    if (std::string why = whyOtherUsersCannotReachTemporaryFolders(); !why.empty())
        GTEST_SKIP() << why;
    const struct {
        const char* name;
        const char* size;
        bool hardLinked; // else the runner may create nothing in the directory
        std::string status;
        std::string errors;
    } cases[] = {
        {"RoomForTheContentOnce", "size=512k,mode=0755", true, exited(0), ""},
        {"NoRoomWithTheContentInMemory", "size=64k,mode=0755", false, exited(1), cannotWriteFile(ENOSPC)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path directory = makeTemporaryDirectory();
        fs::path streams = makeTemporaryDirectory();
        if (mount("tmpfs", directory.c_str(), "tmpfs", 0, c.size) != 0) {
            int error = errno;
            fs::remove_all(directory);
            fs::remove_all(streams);
            GTEST_SKIP() << "cannot mount a file system here: " << std::strerror(error);
        }
        fs::path file = directory / resultsFileName;
        std::ofstream(file, std::ios::binary) << earlier;
        ProgramSetup setup{directory, ProgramInput::pipe, {}, ProgramConsole::file, "/dev/null", streams / "errors"};
        if (c.hardLinked) {
            fs::create_hard_link(file, directory / "another name");
        } else {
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
        EXPECT_EQ(left.size(), c.hardLinked ? 2u : 1u);
    }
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
    std::function<void(const fs::path&)> prepare; // the directory with the earlier file, before the start
    std::string injected;                         // strace's injection
    std::string status;
    std::string errors;
    Left left;
    bool needsRoot = false;
};

void PrintTo(const SaveFailure& failure, std::ostream* out)
{
    *out << failure.name;
}

std::string notConfirmed(int error)
{
    return "weekday-search: 結果ファイル「" + resultsFileName
        + "」を保存しましたが、ディスクに書き込まれたことを確認できません: " + std::strerror(error) + "\n";
}

std::string rewriteFailed(int error)
{
    return "weekday-search: 結果ファイル「" + resultsFileName
        + "」を書き換える途中で失敗しました（中身が不完全になっている可能性があります）: " + std::strerror(error) + "\n";
}

std::vector<SaveFailure> saveFailures()
{
    auto plain = [](const fs::path&) {};
    auto withAttribute = [](const fs::path& directory) {
        fs::path file = directory / resultsFileName;
        ASSERT_EQ(setxattr(file.c_str(), "user.tag", "v", 1, 0), 0) << std::strerror(errno);
    };
    auto ofAnotherUser = [](const fs::path& directory) { own(directory / resultsFileName, owner, owner, 0644); };
    // In the runner's own directory, where no one else can have made the second name.
    auto hardLinked = [](const fs::path& directory) {
        fs::create_hard_link(directory / resultsFileName, directory / "another name");
    };
    const int earlierFails[] = {ENOSPC, EIO};
    std::vector<SaveFailure> failures;
    for (int error : earlierFails) {
        std::string reason = error == ENOSPC ? "OnAFullDisk" : "OnAFailingDisk";
        std::string code = error == ENOSPC ? "ENOSPC" : "EIO";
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
    }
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
    // What no check can foresee: the disk failing once writing has begun.
    failures.push_back({"RewriteInPlaceOnAFailingDisk", hardLinked, "pwrite64:error=EIO", exited(1),
                        rewriteFailed(EIO), Left::damaged});
    // The file stands under its name, but whether the move is on the disk is
    // not known; a file system that cannot sync a directory needs not.
    failures.push_back({"DirectorySyncOnAFailingDisk", plain, "fsync:error=EIO:when=2", exited(1), notConfirmed(EIO),
                        Left::replaced});
    failures.push_back({"DirectoryCannotBeSynced", plain, "fsync:error=EINVAL:when=2", exited(0), "",
                        Left::replaced});
    return failures;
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
        failure.prepare(setup->workingDirectory);
        before = fileMetadata(setup->workingDirectory / resultsFileName);
        listed = directoryListing(setup->workingDirectory);
        inode = inodeOf(setup->workingDirectory / resultsFileName);
        setup->strace = injecting(failure.injected);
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
        EXPECT_TRUE(isCompleteFile(ending.left[resultsFileName], 2000, 2010)) << ending.left[resultsFileName];
        EXPECT_EQ(ending.metadata, before);
        EXPECT_EQ(ending.inode == inode, failure.left == Left::inPlace);
        for (const auto& [name, content] : ending.left)
            EXPECT_EQ(content, ending.left[resultsFileName]) << name;
        EXPECT_EQ(ending.left.size(), listed.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, SaveFailureTest, testing::ValuesIn(saveFailures()),
                         [](const testing::TestParamInfo<SaveFailure>& info) { return info.param.name; });

// The system calls of the save, in the order a run makes them, each by its
// name and how many calls of that name the run has made up to it, which is
// how strace counts them for an injection: from the console's last write
// before the save to the pause, or the end where the pause makes no system
// call.
std::vector<std::pair<std::string, int>> callsOfTheSave(const fs::path& trace)
{
    std::vector<std::pair<std::string, int>> calls;
    std::map<std::string, int> counts;
    std::size_t saveStart = 0;
    std::ifstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        std::size_t bracket = line.find('(');
        if (bracket == std::string::npos || line.starts_with("---") || line.starts_with("+++"))
            continue;
        std::string name = line.substr(0, bracket);
        if (name == "nanosleep" || name == "clock_nanosleep" || name == "exit_group")
            break;
        calls.emplace_back(name, ++counts[name]);
        if (line.starts_with("write(1,"))
            saveStart = calls.size();
    }
    calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(saveStart));
    return calls;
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

// A run killed at each system call of its save, as a kill -9, the OOM killer
// or a power cut may end it: the name holds the earlier file or the complete
// new one, never a part; whatever is left beside it is no more open to others
// than the earlier file was, and the next run removes it. Meanwhile another
// user, who may not read the earlier file, opens nothing the runs make.
class KilledWhileSavingTest : public testing::TestWithParam<bool> {};

TEST_P(KilledWhileSavingTest, NeverLeavesAPartAndTheNextRunRemovesWhatIsLeft)
{
    bool withoutUnnamedFiles = GetParam();
    if (stracePath().empty())
        GTEST_SKIP() << "needs strace, to end the run at a system call";
    fs::path directory = makeTemporaryDirectory();
    fs::path streams = makeTemporaryDirectory();
    fs::permissions(directory, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                   | fs::perms::others_read | fs::perms::others_exec);
    std::ofstream(streams / "answers", std::ios::binary) << "0\n13\n5\n2000\n2010\n";
    fs::path file = directory / resultsFileName;
    constexpr mode_t earlierMode = 0640;
    auto run = [&](const std::vector<std::string>& strace) {
        ProgramSetup setup{directory, ProgramInput::file, streams / "answers", ProgramConsole::file,
                           "/dev/null", streams / "errors"};
        setup.withoutUnnamedFiles = withoutUnnamedFiles;
        setup.strace = strace;
        return describe(waitForProgram(startProgram(setup).pid));
    };
    // The directory itself stays, watched throughout.
    auto startOver = [&] {
        for (const auto& entry : fs::directory_iterator(directory))
            fs::remove(entry.path());
        // Not open to the watcher for an instant either.
        int made = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, earlierMode);
        EXPECT_EQ(write(made, earlier.data(), earlier.size()), static_cast<ssize_t>(earlier.size()));
        fchmod(made, earlierMode);
        close(made);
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
        std::string atTheName = left[resultsFileName];
        EXPECT_TRUE(atTheName == earlier || isCompleteFile(atTheName, 2000, 2010)) << atTheName;
        left.erase(resultsFileName);
        for (const auto& [name, content] : left) {
            struct stat status {};
            ASSERT_EQ(lstat((directory / name).c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 07777 & ~earlierMode, 0u) << name << std::oct << " mode " << status.st_mode;
        }
        leavingSomething += left.empty() ? 0 : 1;
        EXPECT_EQ(run({}), exited(0));
        left = directoryListing(directory);
        EXPECT_EQ(left.size(), 1u);
        EXPECT_TRUE(isCompleteFile(left[resultsFileName], 2000, 2010));
    }
    // Only a kill between naming the unnamed file and moving it leaves it.
    if (!withoutUnnamedFiles) {
        EXPECT_LE(leavingSomething, 1);
    }
    if (watcher) {
        EXPECT_EQ(stopWatching(*watcher), 0);
    }
    fs::remove_all(directory);
    fs::remove_all(streams);
}

INSTANTIATE_TEST_SUITE_P(Endings, KilledWhileSavingTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithoutUnnamedFiles" : "WithUnnamedFiles";
                         });

// Standard input left non-blocking by whoever started the program: each
// question waits for its answer, however slowly it comes, in pieces too.
TEST(NonBlockingInput, EachQuestionWaitsForItsAnswer)
{
    Started run = start(ProgramInput::nonBlockingPipe, ProgramConsole::pipe);
    for (std::size_t question = 0; question < shortSearch.size(); ++question) {
        ASSERT_TRUE(readUntil(&run, prompts[question])) << run.console;
        const std::string& line = shortSearch[question];
        answer(&run, line.substr(0, 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        answer(&run, line.substr(1));
    }
    Ending ending = finish(&run);
    EXPECT_EQ(describe(ending.status), exited(0));
    EXPECT_EQ(ending.errors, "");
    EXPECT_TRUE(isCompleteFile(ending.left[resultsFileName], 2000, 2010)) << ending.left[resultsFileName];
}

// The time zone is loaded at start, before the first prompt. Loaded by the
// first reading of the wall clock, which falls between the two clocks' start
// readings, a zone slow to read would show as a discrepancy between them.
// Here the zone file is a FIFO: the program waits on it until the test lets go.
TEST(TimeZone, IsLoadedBeforeTheFirstPrompt)
{
    fs::path zones = makeTemporaryDirectory();
    fs::path zone = zones / "zone";
    ASSERT_EQ(mkfifo(zone.c_str(), 0644), 0);
    Started run = start(ProgramInput::pipe, ProgramConsole::pipe, -1, -1,
                        [&](ProgramSetup* setup) { setup->environment.push_back("TZ=" + zone.string()); });
    ASSERT_NE(run.process.pid, -1);
    // A writer opens the FIFO without waiting once the program has opened it to read.
    int writer = -1;
    for (int waited = 0; writer == -1 && waited < 10000; waited += 5) {
        writer = open(zone.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer == -1)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (writer == -1) {
        kill(run.process.pid, SIGKILL);
        finish(&run);
        fs::remove_all(zones);
        FAIL() << "the zone was not read before the first prompt";
    }
    // Still reading the zone: nothing shows yet.
    pollfd console{run.process.consoleReader, POLLIN, 0};
    EXPECT_EQ(poll(&console, 1, 200), 0) << "the console showed text before the zone was read";
    close(writer);
    answerAll(&run);
    EXPECT_TRUE(readUntil(&run, farewell)) << run.console;
    Ending ending = finish(&run);
    fs::remove_all(zones);
    EXPECT_EQ(describe(ending.status), exited(0));
    EXPECT_TRUE(run.console.starts_with(greeting)) << run.console;
}

} // namespace
