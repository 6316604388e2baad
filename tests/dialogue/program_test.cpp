#include "support/console_texts.h"
#include "support/dialogue_harness.h"
#include "support/program_process.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace console;

struct ProgramRun {
    int status; // the exit status, or -1 when the program did not exit by itself
    std::string console;
    std::string errors;
};

// Starts the shipped program as a user would: in the given working directory,
// answers from a file, a UTF-8 locale, the real clocks and the real pause.
ProgramRun runProgram(const fs::path& workingDirectory, const std::string& input)
{
    fs::path streams = makeTemporaryDirectory();
    std::ofstream(streams / "input", std::ios::binary) << input;
    ProgramProcess child = startProgram({workingDirectory, ProgramInput::file, streams / "input", ProgramConsole::file,
                                         streams / "console", streams / "errors"});
    ProgramRun run{-1, {}, {}};
    int waited = waitForProgram(child.pid);
    if (child.pid != -1 && waited != -1 && WIFEXITED(waited))
        run.status = WEXITSTATUS(waited);
    run.console = readFile(streams / "console");
    run.errors = readFile(streams / "errors");
    fs::remove_all(streams);
    return run;
}

std::vector<std::string> fileNames(const fs::path& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST(Program, SearchesOnTheConsoleAndLeavesTheResultsFile)
{
    fs::path directory = makeTemporaryDirectory();
    ProgramRun run = runProgram(directory, "0\n13\n5\n2010\n2010\n");

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    const std::string before = greeting + ordinaryConditions + yearQuestions + searchStart
        + "2010年に13日の金曜日は……\n\n" + "    1：2010年 8月13日\n" + found(1);
    ASSERT_GE(run.console.size(), before.size() + farewell.size());
    EXPECT_EQ(run.console.substr(0, before.size()), before);
    EXPECT_EQ(run.console.substr(run.console.size() - farewell.size()), farewell);

    // The timing report in between carries real readings: its lines are held
    // to their shape only.
    std::string report = run.console.substr(before.size(), run.console.size() - before.size() - farewell.size());
    const std::string stamp = R"(\d{4}年[ 1]\d月[1-9]\d?日 [ 12]\d時[ 1-5]\d分[ 1-5]\d\.\d{3}秒\n)";
    const std::regex reportShape("\n\n検索開始時刻 = " + stamp + "検索終了時刻 = " + stamp
                                 + "\n検索所用時間 = (１ミリ秒未満！|[1-9]\\d*ミリ秒|[1-9]\\d*\\.\\d{3}秒)\n"
                                 + "(※：測定誤差発生の可能性あり（約[ 1-9]\\d+ミリ秒）\n)?");
    EXPECT_TRUE(std::regex_match(report, reportShape)) << report;

    EXPECT_EQ(fileNames(directory), std::vector<std::string>{"13日の金曜日検索結果.txt"});
    fs::remove_all(directory);
}

TEST(Program, EndOfInputEndsWithAMessageAndStatusOne)
{
    fs::path directory = makeTemporaryDirectory();
    ProgramRun run = runProgram(directory, "0\n13\n");

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console, greeting + jokePrompt + "\n" + dayPrompt + "\n\n" + weekdayPrompt);
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1);
    EXPECT_TRUE(run.errors.size() > 1 && run.errors.back() == '\n') << run.errors;
    // The results file is named by the answers that never came.
    EXPECT_TRUE(fileNames(directory).empty());
    fs::remove_all(directory);
}

} // namespace
