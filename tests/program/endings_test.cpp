// Every way a run of the shipped binary ends, each in a directory that holds
// the results file of an earlier run: what is left there afterwards, how the
// process ended and what it said on standard error.
#include "support/console_texts.h"
#include "support/dialogue_harness.h"
#include "support/program_process.h"
#include "support/program_runs.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace console;

// Why a case that runs the program as process 1 skips where its start is
// refused: a new PID namespace takes CAP_SYS_ADMIN in the tests' own user
// namespace.
const char* const asProcess1Needs =
    "needs root (CAP_SYS_ADMIN), to start the program as process 1 of a PID namespace of its own";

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
        GTEST_SKIP() << asProcess1Needs;
    end.drive(&run);
    Ending ending = finish(&run);
    EXPECT_EQ(describe(ending.status), end.status);
    EXPECT_EQ(ending.errors, end.errors);
    EXPECT_EQ(ending.left, (std::map<std::string, std::string>{{friday13FileName, earlier}}));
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
        files["." + friday13FileName + ".1-" + std::to_string(attempt)] = "left by a killed run";
    return files;
}

// Interrupted once the new file is in place and let go: another program
// waiting for the file has it at once, not after the pause.
void interruptDuringTheFinalPause(Started* run)
{
    answerAll(run);
    ASSERT_TRUE(readUntil(run, "検索結果の保存と終了処理中"));
    for (int waited = 0; waited < 2000 && directoryListing(run->directory)[friday13FileName] == earlier; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    int file = open((run->directory / friday13FileName).c_str(), O_RDONLY | O_CLOEXEC);
    struct flock whole {};
    whole.l_type = F_RDLCK;
    EXPECT_EQ(fcntl(file, F_OFD_SETLKW, &whole), 0) << std::strerror(errno);
    close(file);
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
             fs::rename(directory / friday13FileName, directory / "target");
             fs::create_symlink("target", directory / friday13FileName);
         },
         answerAll, ProgramConsole::file, exited(0), "", {{"target", earlier}}},
        // A plain open would wait for a reader of the FIFO, forever.
        {"FifoAtTheName",
         [](const fs::path& directory) {
             fs::remove(directory / friday13FileName);
             ASSERT_EQ(mkfifo((directory / friday13FileName).c_str(), 0644), 0);
         },
         answerAll, ProgramConsole::file, exited(0), "", {}},
        // Once the file is in place, the pause that follows may be cut short:
        // ended by the signal, the run was still in it.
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
    std::ofstream(run.directory / friday13FileName, std::ios::binary) << earlier;
    end.prepare(run.directory);
    ProgramSetup setup{run.directory, ProgramInput::pipe, {}, end.console, "/dev/null", streams / "errors"};
    if (end.adjust)
        end.adjust(&setup);
    run.process = startProgram(setup);
    if (startRefused(&run))
        GTEST_SKIP() << asProcess1Needs;
    end.drive(&run);
    Ending ending = finish(&run);
    EXPECT_EQ(describe(ending.status), end.status);
    EXPECT_EQ(ending.errors, end.errors);
    EXPECT_TRUE(isCompleteFile(ending.left[friday13FileName], 2000, 2010)) << ending.left[friday13FileName];
    ending.left.erase(friday13FileName);
    EXPECT_EQ(ending.left, end.alsoLeft);
}

INSTANTIATE_TEST_SUITE_P(Endings, CompleteEndTest, testing::ValuesIn(completeEnds()),
                         [](const testing::TestParamInfo<CompleteEnd>& info) { return info.param.name; });

// Two runs in one directory: each completes, and the file left is the whole
// file of the one that finished last.
TEST(TwoRuns, TheLastToFinishLeavesItsWholeFile)
{
    fs::path directory = makeTemporaryDirectory();
    fs::path streams = makeTemporaryDirectory();
    std::ofstream(directory / friday13FileName, std::ios::binary) << earlier;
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
    EXPECT_TRUE(isCompleteFile(left[friday13FileName], 2011, 2020)) << left[friday13FileName];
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
    EXPECT_TRUE(isCompleteFile(ending.left[friday13FileName], 1000, 9999));
}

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
    EXPECT_TRUE(isCompleteFile(ending.left[friday13FileName], 2000, 2010)) << ending.left[friday13FileName];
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
