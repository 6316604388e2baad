// Every way a run of the shipped binary ends, each in a directory that holds
// the results file of an earlier run: what is left there afterwards, how the
// process ended and what it said on standard error.
#include "support/console_texts.h"
#include "support/dialogue_harness.h"
#include "support/program_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// Standard input is a pipe the test writes, or a directory, which cannot be read.
Started start(ProgramInput input, ProgramConsole console, long long fileSizeLimit = -1, long long openFileLimit = -1)
{
    Started run{makeTemporaryDirectory(), makeTemporaryDirectory(), {}, {}};
    std::ofstream(run.directory / resultsFileName, std::ios::binary) << earlier;
    run.process = startProgram({run.directory, input, run.streams, console, run.streams / "console",
                                run.streams / "errors", fileSizeLimit, openFileLimit});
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

struct Ending {
    int status;     // the wait status
    std::string errors;
    std::map<std::string, std::string> left; // the directory afterwards
};

Ending finish(Started* run)
{
    if (run->process.inputWriter != -1)
        endInput(run);
    Ending ending{waitForProgram(run->process.pid), readFile(run->streams / "errors"), directoryListing(run->directory)};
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

const std::string inputEnded = "weekday-search: すべての質問に答える前に入力が終わりました。\n";

std::string cannotWriteFile(int error)
{
    return "weekday-search: 結果ファイル「" + resultsFileName + "」に書き込めません: " + std::strerror(error) + "\n";
}

std::string cannotWriteConsole(int error)
{
    return std::string("weekday-search: 標準出力に書き込めません: ") + std::strerror(error) + "\n";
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
};

void PrintTo(const EarlyEnd& end, std::ostream* out)
{
    *out << end.name;
}

// Answers the questions before the given one (1 to 5) and waits at its prompt.
void atPrompt(Started* run, int question)
{
    for (int asked = 1; asked < question; ++asked) {
        ASSERT_TRUE(readUntil(run, prompts[asked - 1])) << run->console;
        answer(run, shortSearch[static_cast<std::size_t>(asked - 1)]);
    }
    ASSERT_TRUE(readUntil(run, prompts[question - 1])) << run->console;
    // From the start year on, the unfinished file stands beside the earlier one.
    if (question >= 4) {
        ASSERT_EQ(directoryListing(run->directory).size(), 2u);
    }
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
    } signals[] = {{"Interrupt", SIGINT}, {"Termination", SIGTERM}, {"Hangup", SIGHUP}};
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
                            ASSERT_EQ(directoryListing(run->directory).size(), 2u);
                            kill(run->process.pid, number);
                        },
                        ProgramInput::pipe, ProgramConsole::pipe, -1, -1, signalled(number), ""});
    }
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
    ends.push_back({"StandardInputIsADirectory", [](Started*) {}, ProgramInput::file, ProgramConsole::pipe, -1, -1,
                    exited(1), std::string("weekday-search: 標準入力を読めません: ") + std::strerror(EISDIR) + "\n"});
    return ends;
}

class EarlyEndTest : public testing::TestWithParam<EarlyEnd> {};

TEST_P(EarlyEndTest, LeavesTheEarlierFileAsItWasAndNothingBeside)
{
    const EarlyEnd& end = GetParam();
    Started run = start(end.input, end.console, end.fileSizeLimit, end.openFileLimit);
    ASSERT_NE(run.process.pid, -1);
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
};

void PrintTo(const CompleteEnd& end, std::ostream* out)
{
    *out << end.name;
}

std::vector<CompleteEnd> completeEnds()
{
    auto nothing = [](const fs::path&) {};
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
        {"ConsoleClosed", nothing, answerAll, ProgramConsole::closed, exited(1), cannotWriteConsole(EBADF), {}},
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
        {"InterruptDuringTheFinalPause", nothing,
         [](Started* run) {
             answerAll(run);
             ASSERT_TRUE(readUntil(run, "検索結果の保存と終了処理中"));
             for (int waited = 0; waited < 2000 && directoryListing(run->directory)[resultsFileName] == earlier; ++waited)
                 std::this_thread::sleep_for(std::chrono::milliseconds(1));
             kill(run->process.pid, SIGINT);
         },
         ProgramConsole::pipe, signalled(SIGINT), "", {}},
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
    run.process = startProgram({run.directory, ProgramInput::pipe, {}, end.console, "/dev/null", streams / "errors"});
    ASSERT_NE(run.process.pid, -1);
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

} // namespace
