#include "support/console_texts.h"
#include "support/iconv_reference.h"
#include "support/dialogue_harness.h"
#include "support/program_process.h"
#include "support/program_runs.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace console;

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
    AnsweredRun run = runAnswered(directory, "0\n13\n5\n2010\n2010\n");

    EXPECT_EQ(describe(run.status), exited(0));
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

    EXPECT_EQ(fileNames(directory), std::vector<std::string>{friday13FileName});
    fs::remove_all(directory);
}

TEST(Program, EndOfInputEndsWithAMessageAndStatusOne)
{
    fs::path directory = makeTemporaryDirectory();
    AnsweredRun run = runAnswered(directory, "0\n13\n");

    EXPECT_EQ(describe(run.status), exited(1));
    EXPECT_EQ(run.console, greeting + jokePrompt + "\n" + dayPrompt + "\n\n" + weekdayPrompt);
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1);
    EXPECT_TRUE(run.errors.size() > 1 && run.errors.back() == '\n') << run.errors;
    // The results file is named by the answers that never came.
    EXPECT_TRUE(fileNames(directory).empty());
    fs::remove_all(directory);
}

// A Japanese EUC-JP locale, as older systems have: the console and the
// results file's name in EUC-JP as glibc's iconv writes it, the file's
// contents in code page 932 all the same.
// Builds the Japanese locale of the given character set (as localedef names
// it) under the directory, for LOCPATH; false when localedef cannot.
bool buildJapaneseLocale(const fs::path& locales, const std::string& charset, const std::string& name)
{
    std::string build = "localedef -i ja_JP -f " + charset + " " + (locales / name).string() + " 2>/dev/null";
    return std::system(build.c_str()) == 0;
}

TEST(Program, EucJpLocaleGetsEucJpOnTheConsoleAndInTheFileName)
{
    fs::path locales = makeTemporaryDirectory();
    ASSERT_TRUE(buildJapaneseLocale(locales, "EUC-JP", "ja_JP.eucJP"))
        << "cannot build ja_JP.eucJP (Debian: apt-get install locales)";

    fs::path directory = makeTemporaryDirectory();
    AnsweredRun run = runAnswered(directory, "0\n13\n5\n2009\n2010\n", [&](ProgramSetup* setup) {
        setup->environment = {"LOCPATH=" + locales.string(), "LC_ALL=ja_JP.eucJP"};
    });
    EXPECT_EQ(describe(run.status), exited(0));
    EXPECT_EQ(run.errors, "");
    // "年 ～ " holds the wave dash, which glibc's EUC-JP takes from JIS X 0212.
    const std::string search = searchStart + "2009年 ～ 2010年に13日の金曜日は……\n\n"
        + "    1：2009年 2月13日\n    2：2009年 3月13日\n    3：2009年11月13日\n    4：2010年 8月13日\n" + found(4);
    const std::string before = iconvTo("EUC-JP", greeting + ordinaryConditions + yearQuestions + search);
    EXPECT_EQ(run.console.substr(0, before.size()), before);
    EXPECT_NE(before.find("\x8f\xa2\xb7"), std::string::npos);
    EXPECT_TRUE(run.console.ends_with(iconvTo("EUC-JP", farewell)));

    const std::string name = iconvTo("EUC-JP", friday13FileName);
    EXPECT_EQ(fileNames(directory), std::vector<std::string>{name});
    EXPECT_TRUE(readFile(directory / name).starts_with(asResultsFileBytes("13日の金曜日検索スクリプト\n\n")));
    EXPECT_NE(readFile(directory / name).find(asResultsFileBytes(search)), std::string::npos);
    fs::remove_all(directory);
    fs::remove_all(locales);
}

// The system's reason speaks the user's language in the console's character
// set, as glibc's own catalogue has it; the C locale keeps English. So does a
// locale whose converter cannot be loaded (a system stripped of the C
// library's converters), its console then in UTF-8.
TEST(Program, SystemsReasonInTheLocalesLanguage)
{
    fs::path locales = makeTemporaryDirectory();
    const struct {
        const char* charset;
        const char* locale;
        const char* codeset; // the console's, for iconv
        const char* reason;
        bool withoutConverter = false;
    } cases[] = {
        {"UTF-8", "ja_JP.UTF-8", "UTF-8", "ディレクトリです"},
        {"EUC-JP", "ja_JP.eucJP", "EUC-JP", "ディレクトリです"},
        {"EUC-JP", "ja_JP.eucJP", "UTF-8", "Is a directory", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + (c.withoutConverter ? " without its converter" : ""));
        std::vector<std::string> strace;
        if (c.withoutConverter) {
            if (stracePath().empty())
                continue;
            std::string module = iconvModule(c.charset);
            ASSERT_FALSE(module.empty()) << "no converter module for " << c.charset;
            strace = {"-qq", "-o", "/dev/null", "-P", module, "-e", "inject=openat:error=ENOENT"};
        }
        ASSERT_TRUE(buildJapaneseLocale(locales, c.charset, c.locale))
            << "cannot build " << c.locale << " (Debian: apt-get install locales)";
        fs::path directory = makeTemporaryDirectory();
        fs::create_directory(directory / iconvTo(c.codeset, "曜日検索結果.txt"));
        AnsweredRun run = runAnswered(directory, "0\n13\n1\n2010\n2010\n", [&](ProgramSetup* setup) {
            setup->environment = {"LOCPATH=" + locales.string(), "LC_ALL=" + std::string(c.locale)};
            setup->strace = strace;
        });
        EXPECT_EQ(describe(run.status), exited(1));
        EXPECT_EQ(run.errors, iconvTo(c.codeset, "weekday-search: 結果ファイル「曜日検索結果.txt」を作成できません: "
                                          + std::string(c.reason) + "\n"));
        fs::remove_all(directory);
    }
    fs::remove_all(locales);
}

// The command line is answered without a question, a file or a pause:
// standard input stays open and unread, so a program that asked would wait.
// A refusal on the console itself (2>&1) starts on its first line.
TEST(Program, CommandLineIsAnsweredWithoutTheDialogue)
{
    auto refused = [](const std::string& argument) {
        return "weekday-search: 引数「" + argument + "」は使えません（使い方: weekday-search --help）\n";
    };
    const struct {
        std::vector<std::string> arguments;
        ProgramErrors errorsGo;
        int status;
        std::string console; // its first line
        std::string errors;
    } cases[] = {
        {{"--help"}, ProgramErrors::file, 0, "使い方: weekday-search [--help | --version]\n", ""},
        {{"--version"}, ProgramErrors::file, 0, "weekday-search 1.2.3\n", ""},
        {{"--verbose"}, ProgramErrors::file, 2, "", refused("--verbose")},
        {{"--quiet"}, ProgramErrors::console, 2, refused("--quiet"), ""},
    };
    for (const auto& c : cases) {
        fs::path directory = makeTemporaryDirectory();
        fs::path streams = makeTemporaryDirectory();
        ProgramSetup setup{directory, ProgramInput::pipe, {}, ProgramConsole::file, streams / "console",
                           streams / "errors"};
        setup.arguments = c.arguments;
        setup.errors = c.errorsGo;
        ProgramProcess child = startProgram(setup);
        int waited = waitForProgram(child.pid, 10);
        close(child.inputWriter);
        ASSERT_TRUE(waited != -1 && WIFEXITED(waited)) << c.arguments[0] << ": did not end by itself";
        EXPECT_EQ(WEXITSTATUS(waited), c.status) << c.arguments[0];
        std::string console = readFile(streams / "console");
        EXPECT_EQ(console.substr(0, console.find('\n') + 1), c.console) << c.arguments[0];
        EXPECT_EQ(readFile(streams / "errors"), c.errors) << c.arguments[0];
        EXPECT_TRUE(fileNames(directory).empty()) << c.arguments[0];
        fs::remove_all(directory);
        fs::remove_all(streams);
    }
}

} // namespace
