// The command line: --help and --version answer and end, anything else is
// refused, and none of them starts the dialogue.
#include "dialogue/arguments.h"

#include "support/dialogue_harness.h"
#include "support/iconv_reference.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Passes lists of arguments to answerArguments and compares the status, the console text and the
// standard error text byte for byte. The answer helper collects both texts in memory files. A
// table of cases runs through one parameterised test, while two single tests cover a cp932 console
// and one that refuses writes. The usage and version texts are full copies, so a change of wording
// in the program must be made here too.
const std::string usage = "使い方: weekday-search [--help | --version]\n"
                          "\n"
                          "指定した日付と曜日が重なる月（たとえば 13日の金曜日）を、指定した年の範囲\n"
                          "からすべて探し、通し番号つきで一覧にする対話型のプログラムです。\n"
                          "引数なしで起動すると 5 つの質問をするので、標準入力から整数で答えます。\n"
                          "\n"
                          "対話と結果の記録は、作業ディレクトリの結果ファイルに残します。ファイル名は\n"
                          "曜日検索結果.txt、13日の金曜日検索結果.txt、18日の金曜日検索結果.txt の\n"
                          "どれかで、文字コードは Shift-JIS、改行は CR LF です。\n"
                          "\n"
                          "  --help     この説明を表示して終了する\n"
                          "  --version  バージョンとライセンスを表示して終了する\n"
                          "\n"
                          "ほかのオプションはありません。詳しくは man weekday-search を\n"
                          "（Windows では README.md を）見てください。\n";
const std::string version = "weekday-search 1.2.3\n"
                            "Copyright (c) 2026 the weekday-search authors\n"
                            "License: MIT <https://opensource.org/licenses/MIT>\n";

// Takes the argument as the message shows it, not as it was passed: for the bytes a, 0xFF, b under
// the C locale the caller hands in "a?b".
std::string refused(const std::string& argument)
{
    return "weekday-search: 引数「" + argument + "」は使えません（使い方: weekday-search --help）\n";
}

struct Answered {
    int status;
    std::string console;
    std::string errors;
};

// Answers the arguments with the console and standard error in memory.
Answered answer(const std::vector<const char*>& arguments, TextEncoding encoding = TextEncoding::utf8,
                int console = -1)
{
    int errors = memfd_create("errors", MFD_CLOEXEC);
    int memoryConsole = memfd_create("console", MFD_CLOEXEC);
    // The list holds no program name: its first element is already the first real argument. A
    // console of -1 selects the memory file.
    int status = answerArguments(static_cast<int>(arguments.size()), arguments.data(),
                                 console != -1 ? console : memoryConsole, errors, encoding);
    // Both texts must be read before the descriptors are closed, as an unnamed memory file goes
    // with its last descriptor. When the caller passed its own console, the console text here is
    // empty.
    Answered answered{status, descriptorText(memoryConsole), descriptorText(errors)};
    close(errors);
    close(memoryConsole);
    return answered;
}

struct Case {
    const char* name;
    std::vector<const char*> arguments;
    // 0 when answered, 2 when refused; a failed write gives 1, tested separately below.
    int status;
    std::string console;
    std::string errors;
    const char* locale = "C"; // whose character set the arguments come in
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class ArgumentsTest : public testing::TestWithParam<Case> {};

TEST_P(ArgumentsTest, AnswersOrRefuses)
{
    const Case& c = GetParam();
    // The locale belongs to the whole process. A null result means the system lacks it, and the
    // test stops before judging the answer.
    ASSERT_NE(setlocale(LC_CTYPE, c.locale), nullptr) << c.locale;
    Answered answered = answer(c.arguments);
    // Set back before the checks, so later tests in this process start from "C" again.
    setlocale(LC_CTYPE, "C");
    EXPECT_EQ(answered.status, c.status);
    EXPECT_EQ(answered.console, c.console);
    EXPECT_EQ(answered.errors, c.errors);
}

// "--help" followed by "2026" expects an empty console, so the whole list must be checked before
// anything is printed. The literals split before "b" because a hex escape would take that letter
// as another digit.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, ArgumentsTest,
    testing::Values(Case{"Help", {"--help"}, 0, usage, ""},
                    Case{"Version", {"--version"}, 0, version, ""},
                    // The first one asked for is answered.
                    Case{"HelpThenVersion", {"--help", "--version"}, 0, usage, ""},
                    Case{"VersionThenHelp", {"--version", "--help"}, 0, version, ""},
                    Case{"ShortOption", {"-h"}, 2, "", refused("-h")},
                    Case{"Abbreviation", {"--vers"}, 2, "", refused("--vers")},
                    Case{"AnswerFollowedByAnOperand", {"--help", "2026"}, 2, "", refused("2026")},
                    Case{"EmptyArgument", {""}, 2, "", refused("")},
                    // The C locale's ASCII cannot read the byte; UTF-8 reads the characters.
                    Case{"BytesTheLocaleCannotRead", {"a\xff" "b"}, 2, "", refused("a?b")},
                    Case{"FirstByteBeyondAscii", {"a\x80" "b"}, 2, "", refused("a?b")},
                    Case{"CharactersOfAUtf8Locale", {"日付"}, 2, "", refused("日付"), "C.UTF-8"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(Arguments, HelpComesInTheConsolesEncoding)
{
    Answered answered = answer({"--help"}, TextEncoding::cp932);
    EXPECT_EQ(answered.status, 0);
    // Converting the same usage text with iconv checks the encoding against an independent
    // converter.
    EXPECT_EQ(answered.console, iconvCp932(usage));
}

TEST(Arguments, AConsoleThatCannotBeWrittenIsReported)
{
    // Opening this device succeeds and each write fails with ENOSPC, so the failure arises in the
    // writing itself.
    int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_NE(full, -1);
    Answered answered = answer({"--version"}, TextEncoding::utf8, full);
    // The helper closes only the descriptors it made, so this one is closed here.
    close(full);
    EXPECT_EQ(answered.status, 1);
    EXPECT_EQ(answered.errors, std::string("weekday-search: 標準出力に書き込めません: ") + std::strerror(ENOSPC) + "\n");
}

} // namespace
