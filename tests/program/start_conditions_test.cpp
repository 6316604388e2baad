// The ways the shipped binary is started, each run in a directory that holds
// the results file of an earlier run.
#include "support/console_texts.h"
#include "support/iconv_reference.h"
#include "support/program_process.h"
#include "support/program_runs.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace console;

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
    std::string left; // at the results file's name, or wholeNewFile, or nothingLeft
    bool needsStrace = false;
};

void PrintTo(const StartCondition& condition, std::ostream* out)
{
    *out << condition.name;
}

const std::string timingReport = "<the timing report>";
const std::string wholeNewFile = "<the whole new file>";
const std::string nothingLeft = "<nothing at all>";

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

std::string noConverter(int error)
{
    return "weekday-search: 結果ファイル「" + friday13FileName + "」の文字コード（Shift-JIS）への変換を読み込めません: "
        + std::strerror(error) + "\n";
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
             fs::remove(setup->workingDirectory / friday13FileName);
             fs::create_directory(setup->workingDirectory / friday13FileName);
             errorsOnTheConsole(setup);
         },
         answerAll, wholeRun(cannotCreateFile(EISDIR)), "", exited(1), "not a regular file"},
        // Refused before the year questions, when the file is prepared, not
        // after the search; root runs as the owner of the directory and file.
        {"EarlierFileReadOnlyWithErrorsOnTheConsole",
         [=](ProgramSetup* setup) {
             fs::path file = setup->workingDirectory / friday13FileName;
             if (geteuid() == 0) {
                 own(setup->workingDirectory, member, member, 0755);
                 own(file, member, member, 0444);
                 setup->runner = Runner{member, member, {}};
             } else {
                 fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
             }
             errorsOnTheConsole(setup);
         },
         answerAll, wholeRun(cannotWriteFile(EACCES)), "", exited(1), earlier},
        // Nor is there an earlier file to rewrite in place.
        {"WorkingDirectoryTheRunnerCannotCreateInWithErrorsOnTheConsole",
         [=](ProgramSetup* setup) {
             fs::remove(setup->workingDirectory / friday13FileName);
             if (geteuid() == 0) {
                 own(setup->workingDirectory, member, member, 0555);
                 setup->runner = Runner{member, member, {}};
             } else {
                 fs::permissions(setup->workingDirectory, fs::perms::owner_read | fs::perms::owner_exec);
             }
             errorsOnTheConsole(setup);
         },
         answerAll, wholeRun(cannotCreateFile(EACCES)), "", exited(1), nothingLeft},
        // The results file takes the last descriptor: none is left to look at the earlier file with.
        {"ResultsFileCannotBeWrittenWithErrorsOnTheConsole",
         [=](ProgramSetup* setup) {
             setup->openFileLimit = 4;
             errorsOnTheConsole(setup);
         },
         answerAll, wholeRun("", cannotWriteFile(EMFILE)), "", exited(1), earlier},
        // The file's converter cannot be loaded: said so before any file is made.
        {"ConverterMissingWithErrorsOnTheConsole",
         [=](ProgramSetup* setup) {
             setup->strace = {"-qq", "-o", "/dev/null", "-P", iconvModule("CP932"), "-e", "inject=openat:error=ENOENT"};
             errorsOnTheConsole(setup);
         },
         answerAll, wholeRun(noConverter(ELIBACC)), "", exited(1), earlier, true},
        // Nor for want of a descriptor to load it with, which is the reason given.
        {"NoDescriptorForTheConverterWithErrorsOnTheConsole",
         [=](ProgramSetup* setup) {
             setup->openFileLimit = 16;
             setup->preloaded = {WEEKDAY_NO_DESCRIPTOR_LEFT};
             errorsOnTheConsole(setup);
         },
         answerAll, wholeRun(noConverter(EMFILE)), "", exited(1), earlier},
        // A directory the runner may write in but not list (root lists any,
        // so another user runs there): nothing in it to remove, the save goes on.
        {"WorkingDirectoryTheRunnerCannotList",
         [](ProgramSetup* setup) {
             if (geteuid() == 0) {
                 own(setup->workingDirectory / friday13FileName, member, member, 0644);
                 own(setup->workingDirectory, member, member, 0300);
                 setup->runner = Runner{member, member, {}};
             } else {
                 fs::permissions(setup->workingDirectory, fs::perms::owner_write | fs::perms::owner_exec);
             }
         },
         answerAll, wholeRun(), "", exited(0), wholeNewFile},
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
    if (condition.needsStrace && stracePath().empty())
        GTEST_SKIP() << "needs strace, to make a system call fail";
    Started run = start(ProgramInput::pipe, ProgramConsole::pipe, -1, -1, condition.adjust);
    if (std::string why = whyNotStartedAsAnotherUser(&run); !why.empty())
        GTEST_SKIP() << why;
    condition.drive(&run);
    readToTheEnd(&run);
    // Listed again by its owner, whatever the case made of it.
    fs::permissions(run.directory, fs::perms::owner_all, fs::perm_options::add);
    Ending ending = finish(&run);
    EXPECT_EQ(withoutReadings(run.console), condition.console);
    EXPECT_EQ(ending.errors, condition.errors);
    EXPECT_EQ(describe(ending.status), condition.status);
    if (condition.left == nothingLeft) {
        EXPECT_EQ(ending.left, decltype(ending.left){});
        return;
    }
    ASSERT_EQ(ending.left.size(), 1u);
    if (condition.left == wholeNewFile)
        EXPECT_TRUE(isCompleteFile(ending.left[friday13FileName], 2000, 2010)) << ending.left[friday13FileName];
    else
        EXPECT_EQ(ending.left[friday13FileName], condition.left);
}

INSTANTIATE_TEST_SUITE_P(Endings, StartConditionTest, testing::ValuesIn(startConditions()),
                         [](const testing::TestParamInfo<StartCondition>& info) { return info.param.name; });

} // namespace
