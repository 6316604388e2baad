/*
 * Runs whole scripted dialogues and checks the results file byte for byte: its name, its text, its
 * encoding and what happens to whatever held that name before. Expected texts are written as UTF-8
 * with LF and go through asResultsFileBytes() before the comparison, so a wrong conversion shows
 * as a byte difference. The clocks are scripted before each run, since the timing report is part
 * of the file. The table of cases covers the dialogues that succeed; a fixture with its own
 * directory covers a blocked name, input that ends early and an older file.
 */
#include "support/console_texts.h"
#include "support/dialogue_harness.h"
#include "support/scripted_time_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace console;

// The file's own texts; the rest it shares with the console.
const std::string credit = "--- Created by Quorvel ---\n\n\n";
// Starts with two line feeds, so a blank line parts it from the timing report. Every expected file
// ends with it, which also shows that nothing is written after the closing text.
const std::string fileFarewell = "\n\n--- Presented by Quorvel ---\n";


// Day 13 and Monday, 2011 to 2012, with the year answers rejected twice and
// given in reverse order.
const std::string mondaysInput = "0\n0\n32\n13\n7\n-1\n1\n999\n10000\n2012\n0\n2011\n";
// The hit number is padded to five places, month and day to two, so June stands as " 6" and the
// columns line up.
const std::string mondaysHits = "    1：2011年 6月13日\n"
                                "    2：2012年 2月13日\n"
                                "    3：2012年 8月13日\n";
// Unlike the console text, the file repeats each number that was read, rejected ones included: 0
// and 32 before day 13, 7 and -1 before weekday 1, 999 and 10000 before 2012, and 0 before 2011.
// The questions keep the order of the answers, 2012 and then 2011, while the search header puts
// the lower year first. The constant is put together at start-up from strings defined above it, so
// it has to stay below them.
const std::string mondaysFile = "曜日検索スクリプト\n\n" + credit
    + jokePrompt + "0\n\n"
    + dayPrompt + "0\n" + dayRejection + dayPrompt + "32\n" + dayRejection + dayPrompt + "13\n\n\n"
    + weekdayPrompt + "7\n" + weekdayRejection + weekdayPrompt + "-1\n" + weekdayRejection
    + weekdayPrompt + "1\n\n"
    + startYearPrompt + "999\n" + yearRejection + startYearPrompt + "10000\n" + yearRejection
    + startYearPrompt + "2012\n\n"
    + endYearPrompt + "0\n" + yearRejection + endYearPrompt + "2011\n"
    + searchStart + "2011年 ～ 2012年に13日の月曜日は……\n\n" + mondaysHits
    + found(3) + zeroClockReport() + fileFarewell;

// One dialogue with the one file it must leave. The input decides the file's name as well as its
// text, so both are given for each case.
struct FileCase {
    const char* name;
    std::string input;
    std::string fileName;
    std::string contents; // UTF-8 with LF line ends
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it must stay
// in the namespace of FileCase. It prints the short name in place of the raw bytes of the struct.
void PrintTo(const FileCase& fileCase, std::ostream* stream)
{
    *stream << fileCase.name;
}

// Builds the table of successful dialogues. The layout after an accepted answer depends on the
// question: one blank line after the joke, weekday and start year answers, two after the day, and
// after the end year the search text follows directly.
std::vector<FileCase> fileCases()
{
    // The part from the start year question on is the same however the joke search was reached;
    // the two cases that use it differ only in the questions before it.
    const std::string friday18Search = startYearPrompt + "2010\n\n" + endYearPrompt + "2010\n" + searchStart
        + "2010年に18日の金曜日（18禁の日）は……\n\n"
        + "    1：2010年 6月18日\n"
        + found(1) + zeroClockReport() + fileFarewell;
    // Shared by the two cases about lines without a number, whose year answers are plain; what
    // they test lies wholly before this part.
    const std::string friday13In2010 = startYearPrompt + "2010\n\n" + endYearPrompt + "2010\n" + searchStart
        + "2010年に13日の金曜日は……\n\n    1：2010年 8月13日\n" + found(1) + zeroClockReport() + fileFarewell;
    // An answer out of range is repeated before its rejection, as the 2 in the first case is; a
    // line without a number leaves no trace but the rejection. Full-width digits count as no
    // number, so "１３" is rejected at the day question and the next line, 13, is taken.
    return {
        {"AnswersTwoZeroThirteenFive", "2\n0\n13\n5\n2009\n2010\n", friday13FileName,
         "13日の金曜日検索スクリプト\n\n" + credit
             + jokePrompt + "2\n" + jokeRejection + jokePrompt + "0\n\n"
             + dayPrompt + "13\n\n\n"
             + weekdayPrompt + "5\n\n"
             + startYearPrompt + "2009\n\n" + endYearPrompt + "2010\n" + searchStart
             + "2009年 ～ 2010年に13日の金曜日は……\n\n"
             + "    1：2009年 2月13日\n"
               "    2：2009年 3月13日\n"
               "    3：2009年11月13日\n"
               "    4：2010年 8月13日\n"
             + found(4) + zeroClockReport() + fileFarewell},
        // Only the joke question was asked: day and weekday are implied.
        {"JokeModeChosen", "1\n2010\n2010\n", friday18FileName,
         "18日の金曜日検索スクリプト\n\n" + credit + jokePrompt + "1\n\n" + friday18Search},
        // Day 18 and Friday turn the search into the joke one; the file still
        // shows the day and weekday questions, which were asked.
        {"JokeModeByDayAndWeekday", "0\n18\n5\n2010\n2010\n", friday18FileName,
         "18日の金曜日検索スクリプト\n\n" + credit + jokePrompt + "0\n\n" + dayPrompt + "18\n\n\n" + weekdayPrompt
             + "5\n\n" + friday18Search},
        // A line without a number shows as on the console: the prompt, then
        // at once the rejection, at every question.
        {"LinesWithoutANumber", "abc\n0\n１３\n13\n-\n5\nyear 2010\n2010\n+\n2010\n", friday13FileName,
         "13日の金曜日検索スクリプト\n\n" + credit
             + jokePrompt + jokeRejection + jokePrompt + "0\n\n"
             + dayPrompt + dayRejection + dayPrompt + "13\n\n\n"
             + weekdayPrompt + weekdayRejection + weekdayPrompt + "5\n\n"
             + startYearPrompt + yearRejection + startYearPrompt + "2010\n\n"
             + endYearPrompt + yearRejection + endYearPrompt + "2010\n" + searchStart
             + "2010年に13日の金曜日は……\n\n    1：2010年 8月13日\n" + found(1) + zeroClockReport() + fileFarewell},
        // Nor does one after another answer repeat that answer.
        {"LinesWithoutANumberOneAfterAnother", "abc\nxyz\n0\nabc\nxyz\n13\nabc\nxyz\n5\n2010\n2010\n", friday13FileName,
         "13日の金曜日検索スクリプト\n\n" + credit
             + jokePrompt + jokeRejection + jokePrompt + jokeRejection + jokePrompt + "0\n\n"
             + dayPrompt + dayRejection + dayPrompt + dayRejection + dayPrompt + "13\n\n\n"
             + weekdayPrompt + weekdayRejection + weekdayPrompt + weekdayRejection + weekdayPrompt + "5\n\n"
             + friday13In2010},
        {"LineWithoutANumberAfterARejectedNumber", "5\nabc\n0\n40\nabc\n13\n7\nabc\n5\n2010\n2010\n", friday13FileName,
         "13日の金曜日検索スクリプト\n\n" + credit
             + jokePrompt + "5\n" + jokeRejection + jokePrompt + jokeRejection + jokePrompt + "0\n\n"
             + dayPrompt + "40\n" + dayRejection + dayPrompt + dayRejection + dayPrompt + "13\n\n\n"
             + weekdayPrompt + "7\n" + weekdayRejection + weekdayPrompt + weekdayRejection + weekdayPrompt + "5\n\n"
             + friday13In2010},
        {"OrdinarySearchWithRejectionsAndSwappedYears", mondaysInput, ordinaryFileName, mondaysFile},
        // 2016 has no Friday the 31st; a Friday other than the 13th or 18th
        // is an ordinary search.
        {"SearchWithoutHits", "0\n31\n5\n2016\n2016\n", ordinaryFileName,
         "曜日検索スクリプト\n\n" + credit + jokePrompt + "0\n\n" + dayPrompt + "31\n\n\n" + weekdayPrompt
             + "5\n\n" + startYearPrompt + "2016\n\n" + endYearPrompt + "2016\n" + searchStart
             + "2016年に31日の金曜日は……\n\n" + nothingFound + zeroClockReport() + fileFarewell},
        // Answers are written as the numbers read, not as typed.
        {"SignsAndLeadingZerosDropped", "+0\n+0013\n05\n+2000\n02000\n", friday13FileName,
         "13日の金曜日検索スクリプト\n\n" + credit + jokePrompt + "0\n\n" + dayPrompt + "13\n\n\n"
             + weekdayPrompt + "5\n\n" + startYearPrompt + "2000\n\n" + endYearPrompt + "2000\n" + searchStart
             + "2000年に13日の金曜日は……\n\n    1：2000年10月13日\n" + found(1) + zeroClockReport() + fileFarewell},
    };
}

class ResultsFileTest : public testing::TestWithParam<FileCase> {
protected:
    // With no readings scripted, the timing part of each file is the fixed text of
    // zeroClockReport(), so the whole file can be compared.
    void SetUp() override { scriptClocks({}, {}); }
};

// Compares the complete contents, so a missing, doubled or misplaced piece anywhere in the file
// fails the case.
TEST_P(ResultsFileTest, HoldsTheWholeRunInCodePage932WithCrLf)
{
    const FileCase& expected = GetParam();
    DialogueRun run = runDialogue(expected.input);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    // Only the file's title follows the mode.
    EXPECT_EQ(run.console.rfind(greeting, 0), 0u);
    // Has to be an ASSERT: the lines below dereference begin(), which is not allowed on an empty
    // map. It also catches a second file left in the directory.
    ASSERT_EQ(run.files.size(), 1u);
    EXPECT_EQ(run.files.begin()->first, expected.fileName);
    EXPECT_EQ(run.files.begin()->second, asResultsFileBytes(expected.contents));
}

// The case name becomes the end of the test's name, so GoogleTest needs it unique and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Dialogues, ResultsFileTest, testing::ValuesIn(fileCases()),
                         [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// Looks for raw bytes, not decoded text, because a trail byte of 5C could be taken for a
// backslash, and the wave dash has more than one Unicode counterpart.
TEST(ResultsFileBytes, WaveDashAndTrailByteFiveCArePreserved)
{
    // 45 ms by the wall clock against 60 by the counter: the warning, whose
    // "可能性" holds 能 as 94 5C, the byte of a backslash in ASCII.
    TimeRecord start{2010, 4, 4, 15, 12, 0, 0, 0};
    // Differs from the start only in its last field, the 45 milliseconds.
    TimeRecord end{2010, 4, 4, 15, 12, 0, 0, 45};
    // The counter advances by 1060 - 1000 = 60 and the clock by 45; the difference of 15 is the
    // number expected in the warning below.
    scriptClocks({start, end}, {1000, 1060});
    DialogueRun run = runDialogue("0\n13\n5\n2000\n2001\n");
    // Stops here if the file is absent, since operator[] would otherwise add an empty entry and
    // the searches would fail without naming the cause.
    ASSERT_EQ(run.files.count(friday13FileName), 1u);
    // In the second search below the literal is split before "15" because a hex escape takes in
    // every hex digit after it; joined, \xf1 would swallow the 1 and the 5.
    const std::string& bytes = run.files[friday13FileName];
    // "2000年 ～ "
    EXPECT_NE(bytes.find("2000\x94\x4e\x20\x81\x60\x20"), std::string::npos);
    // "可能性あり（約15ミリ秒）" and its CR LF
    EXPECT_NE(bytes.find("\x89\xc2\x94\x5c\x90\xab\x82\xa0\x82\xe8\x81\x69\x96\xf1"
                         "15\x83\x7e\x83\x8a\x95\x62\x81\x6a\r\n"),
              std::string::npos);
}

// A directory the test prepares, removed afterwards.
class ResultsFileFailureTest : public testing::Test {
protected:
    void SetUp() override
    {
        scriptClocks({}, {});
        directory = makeTemporaryDirectory();
    }
    // Runs after a failed ASSERT too, so the directory does not outlive the test.
    void TearDown() override { fs::remove_all(directory); }

    fs::path directory;
};

// A failure to create the file costs status 1 and one message, but not the search: the console
// still gets every hit, the report and the farewell.
TEST_F(ResultsFileFailureTest, DirectoryInTheWayIsReportedAndTheWholeRunStillShows)
{
    // The name must be the one the answers lead to; day 13 with Monday is an ordinary search. A
    // directory blocks the file even for root, whom permission bits would not stop.
    fs::create_directory(directory / ordinaryFileName);
    DialogueRun run = runDialogueIn(directory, mondaysInput);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "weekday-search: 結果ファイル「" + ordinaryFileName + "」を作成できません: "
                              + std::strerror(EISDIR) + "\n");
    EXPECT_NE(run.console.find(mondaysHits + found(3) + zeroClockReport() + farewell), std::string::npos)
        << run.console;
    // The closing pause still takes place, unlike when the input ends early.
    EXPECT_EQ(requestedPauses(), std::vector<std::uint32_t>{3000});
    EXPECT_TRUE(fs::is_directory(directory / ordinaryFileName));
    EXPECT_EQ(run.files.size(), 1u) << "nothing left beside the directory";
}

// The older file may be replaced only once every question is answered. Emptying it as soon as its
// name is known would lose it here.
TEST_F(ResultsFileFailureTest, EndOfInputLeavesAnEarlierFileAsItWas)
{
    const std::string earlier = "an earlier run's file\r\n";
    // The temporary stream is destroyed at the end of this statement, so the text is on file
    // before the program runs.
    std::ofstream(directory / ordinaryFileName, std::ios::binary) << earlier;
    // Input ends at each question after the file is started.
    for (const char* input : {"0\n13\n1\n", "0\n13\n1\n2011\n"}) {
        // Both inputs use the same directory: the first ends at the start year, the second at the
        // end year.
        DialogueRun run = runDialogueIn(directory, input);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errors, "weekday-search: すべての質問に答える前に入力が終わりました。\n");
        // Comparing the whole map checks the old bytes and also that no unfinished file stays
        // beside them.
        EXPECT_EQ(run.files, (std::map<std::string, std::string>{{ordinaryFileName, earlier}}));
    }
}

TEST_F(ResultsFileFailureTest, SecondRunReplacesTheFile)
{
    {
        // The inner scope closes the stream, and so flushes it, before the run starts.
        std::ofstream earlier(directory / ordinaryFileName, std::ios::binary);
        // Long enough to outlast the new file: in the conversion a line feed grows from one byte
        // to two, ASCII keeps its size and a Japanese character shrinks from three bytes to two.
        // Overwriting without truncating would therefore leave a tail of x.
        earlier << std::string(2 * mondaysFile.size(), 'x');
    }
    DialogueRun run = runDialogueIn(directory, mondaysInput);
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.files.size(), 1u);
    EXPECT_EQ(run.files[ordinaryFileName], asResultsFileBytes(mondaysFile));
}

} // namespace
