/*
 * Feeds complete answer scripts to the dialogue and compares everything the user would see:
 * console text, error text, exit status, closing pause and the name of the results file. Expected
 * consoles are joined from the shared prompt texts, with searched() supplying all that follows the
 * last answer. Clock script and recorded pauses are state outside the runs, so the clocks are
 * scripted before each run and the pauses read right after it. Further tests cut the input short
 * at each question and vary the output block size and the console's encoding.
 */
#include "support/console_texts.h"
#include "support/dialogue_harness.h"
#include "support/iconv_reference.h"
#include "support/scripted_time_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace console;

// The console from the last year answer to the end of the run.
std::string searched(const std::string& header, const std::string& hits, const std::string& summary)
{
    // The order is the console's own. A search without hits passes an empty string for the hits
    // and nothingFound as the summary.
    return searchStart + header + hits + summary + zeroClockReport() + farewell;
}

// The lower year stands first even when the years were answered the other way round.
const std::string friday13Header = "2000年 ～ 2010年に13日の金曜日は……\n\n";
// Numbers are padded to five places, so the tenth hit has one space fewer before it than the
// ninth; months below 10 are padded to two.
const std::string friday13Hits =
    "    1：2000年10月13日\n"
    "    2：2001年 4月13日\n"
    "    3：2001年 7月13日\n"
    "    4：2002年 9月13日\n"
    "    5：2002年12月13日\n"
    "    6：2003年 6月13日\n"
    "    7：2004年 2月13日\n"
    "    8：2004年 8月13日\n"
    "    9：2005年 5月13日\n"
    "   10：2006年 1月13日\n"
    "   11：2006年10月13日\n"
    "   12：2007年 4月13日\n"
    "   13：2007年 7月13日\n"
    "   14：2008年 6月13日\n"
    "   15：2009年 2月13日\n"
    "   16：2009年 3月13日\n"
    "   17：2009年11月13日\n"
    "   18：2010年 8月13日\n";
// Initialized at start-up in order of definition, so it must stay below the header and the hits it
// is made of.
const std::string friday13Search = searched(friday13Header, friday13Hits, found(18));

// Scripts the clocks anew for every dialogue, as the tests run many in one loop and expect the
// same timing text and that run's pauses alone each time.
DialogueRun runUnclocked(const std::string& input, TextEncoding encoding = TextEncoding::utf8)
{
    scriptClocks({}, {});
    return runDialogue(input, encoding);
}


// The expected console holds prompts and rejections but no answers: input comes from a string and
// is not echoed.
struct DialogueCase {
    const char* what;
    std::string input;
    std::string console;
    std::string fileName; // tells the mode the answers chose
};

// Every way of giving the answers that leads to the same search must end in the same text, from
// several numbers on one line to years in reverse.
TEST(Run, WholeDialoguesShowExactlyTheirConsoleText)
{
    // In the case of rejections, 2 and -1 fall at the joke question, 0 and 32 at the day, -1 and 7
    // at the weekday, three numbers at each year. Among them 99999999999 is too big for 32 bits
    // and must be rejected, not wrapped into some other year. The byte order mark is a literal of
    // its own because the digit 0 after it would otherwise be read as part of the hex escape.
    const DialogueCase cases[] = {
        {"Friday the 13th from 2000 to 2010", "0\n13\n5\n2000\n2010\n",
         greeting + ordinaryConditions + yearQuestions + friday13Search,
         friday13FileName},
        {"years typed the wrong way round", "0\n13\n5\n2010\n2000\n",
         greeting + ordinaryConditions + yearQuestions + friday13Search,
         friday13FileName},
        {"several answers on a line, blank lines, no final line feed", "0 13\t5\r\n\n 2000 2010",
         greeting + ordinaryConditions + yearQuestions + friday13Search,
         friday13FileName},
        {"joke mode chosen: no day or weekday question", "1\n2010\n2010\n",
         greeting + jokeConditions + yearQuestions
             + searched("2010年に18日の金曜日（18禁の日）は……\n\n", "    1：2010年 6月18日\n", found(1)),
         friday18FileName},
        {"day 18 and Friday turn joke mode on", "0\n18\n5\n2009\n2010\n",
         greeting + ordinaryConditions + yearQuestions
             + searched("2009年 ～ 2010年に18日の金曜日（18禁の日）は……\n\n",
                        "    1：2009年 9月18日\n    2：2009年12月18日\n    3：2010年 6月18日\n", found(3)),
         friday18FileName},
        {"day 18 on another weekday stays ordinary", "0\n18\n4\n2010\n2010\n",
         greeting + ordinaryConditions + yearQuestions
             + searched("2010年に18日の木曜日は……\n\n",
                        "    1：2010年 2月18日\n    2：2010年 3月18日\n    3：2010年11月18日\n", found(3)),
         ordinaryFileName},
        {"Sundays the 1st, padded day", "0\n1\n0\n2023\n2023\n",
         greeting + ordinaryConditions + yearQuestions
             + searched("2023年に1日の日曜日は……\n\n", "    1：2023年 1月 1日\n    2：2023年10月 1日\n",
                        found(2)),
         ordinaryFileName},
        {"lowest year accepted", "0\n13\n5\n1000\n1000\n",
         greeting + ordinaryConditions + yearQuestions
             + searched("1000年に13日の金曜日は……\n\n", "    1：1000年 6月13日\n", found(1)),
         friday13FileName},
        {"highest year accepted", "0\n13\n5\n9999\n9999\n",
         greeting + ordinaryConditions + yearQuestions
             + searched("9999年に13日の金曜日は……\n\n", "    1：9999年 8月13日\n", found(1)),
         friday13FileName},
        {"a year without a Friday the 31st", "0\n31\n5\n2011\n2011\n",
         greeting + ordinaryConditions + yearQuestions + searched("2011年に31日の金曜日は……\n\n", "", nothingFound),
         ordinaryFileName},
        {"every question rejects answers out of its range",
         "2\n-1\n0\n0\n32\n13\n-1\n7\n5\n999\n10000\n99999999999\n2000\n-2010\n999\n10000\n2010\n",
         greeting + asked(jokePrompt, jokeRejection, 2) + "\n" + asked(dayPrompt, dayRejection, 2) + "\n\n"
             + asked(weekdayPrompt, weekdayRejection, 2) + "\n" + asked(startYearPrompt, yearRejection, 3) + "\n"
             + asked(endYearPrompt, yearRejection, 3) + friday13Search,
         friday13FileName},
        // As Notepad saves a file: a byte order mark first. Old Macintosh line
        // ends (a lone CR) end a line without a number too.
        {"byte order mark and CR line ends", "\xEF\xBB\xBF" "0\r13\rabc\r5\r2000\r2010\r",
         greeting + jokePrompt + "\n" + dayPrompt + "\n\n" + asked(weekdayPrompt, weekdayRejection, 1) + "\n"
             + yearQuestions + friday13Search,
         friday13FileName},
        // A line without a number is dropped whole, a number later on it included.
        {"lines without a number are rejected", "abc 1\n0\n１３\n13\n-\n5\nyear 2000\n2000\n+\n2010\n",
         greeting + asked(jokePrompt, jokeRejection, 1) + "\n" + asked(dayPrompt, dayRejection, 1) + "\n\n"
             + asked(weekdayPrompt, weekdayRejection, 1) + "\n" + asked(startYearPrompt, yearRejection, 1) + "\n"
             + asked(endYearPrompt, yearRejection, 1) + friday13Search,
         friday13FileName},
    };
    for (const DialogueCase& c : cases) {
        SCOPED_TRACE(c.what);
        DialogueRun run = runUnclocked(c.input);
        EXPECT_EQ(run.console, c.console);
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(run.status, 0);
        // Exactly one pause per dialogue; a second one, or one left from the case before, would
        // make the vector longer.
        EXPECT_EQ(requestedPauses(), std::vector<std::uint32_t>{3000});
        EXPECT_EQ(run.files.size(), 1u);
        // The name is what tells a joke search from an ordinary one, and Friday the 13th from
        // both.
        EXPECT_EQ(run.files.count(c.fileName), 1u);
    }
}

// The table's search without hits relies on this year: no month of it has a
// Friday the 31st.
TEST(Run, TheYearSearchedWithoutHitsHasNoFridayThe31st)
{
    using namespace std::chrono;
    // Uses the standard calendar, so the expectation does not rest on the program's own weekday
    // arithmetic.
    for (unsigned m = 1; m <= 12; ++m) {
        year_month_day date{year{2011}, month{m}, day{31}};
        // ok() has to come first. Converting a day that does not exist runs on into the next
        // month: June 31, 2011 would become July 1, which is a Friday, and the check would fail
        // for a date no calendar has.
        EXPECT_FALSE(date.ok() && weekday{sys_days{date}} == Friday) << m;
    }
}

// An input that stops too early, with the console as it stands at that moment.
struct EndCase {
    const char* input;
    std::string console; // up to the question left unanswered
};

// Covers both ways to run dry: straight after a good answer, and after a rejection, when the
// question has been put again.
TEST(Run, EndOfInputAtAnyQuestionStopsWithOneErrorLineAndNoPause)
{
    // The "abc" without a line feed still counts as a line and is rejected once before the input
    // is found to be over. The line of two spaces is no answer at all, so the end year prompt
    // appears once and without a rejection.
    const EndCase cases[] = {
        {"", greeting + jokePrompt},
        {"2\n", greeting + asked(jokePrompt, jokeRejection, 1)},
        {"0\n", greeting + jokePrompt + "\n" + dayPrompt},
        {"0\n13\n", greeting + jokePrompt + "\n" + dayPrompt + "\n\n" + weekdayPrompt},
        {"0\n13\nabc", greeting + jokePrompt + "\n" + dayPrompt + "\n\n" + asked(weekdayPrompt, weekdayRejection, 1)},
        {"0\n13\n5\n", greeting + ordinaryConditions + startYearPrompt},
        {"0\n13\n5\n2000\n", greeting + ordinaryConditions + yearQuestions},
        {"1\n2000\n  \n", greeting + jokeConditions + yearQuestions},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.input);
        DialogueRun run = runUnclocked(c.input);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.console, c.console);
        // One line feed in all, and the next check wants it last with text before it: together
        // they mean a single line that is not empty.
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1);
        EXPECT_TRUE(run.errors.size() > 1 && run.errors.back() == '\n') << run.errors;
        // With no result on show there is nothing to wait for; the program ends at once.
        EXPECT_TRUE(requestedPauses().empty());
    }
}

// Each block is converted on its own: a character or a CR LF split between two
// would come out wrong, whatever the size of the blocks.
TEST(Run, TextsCrossingTheEndOfABlockComeOutWhole)
{
    // Both full texts are spelled out because the two channels differ: the file has its own title
    // and closing lines and repeats the answers, the console does not.
    const std::string fileText = "13日の金曜日検索スクリプト\n\n--- Created by Quorvel ---\n\n\n" + jokePrompt + "0\n\n"
        + dayPrompt + "13\n\n\n" + weekdayPrompt + "5\n\n" + startYearPrompt + "2000\n\n" + endYearPrompt + "2010\n"
        + searchStart + friday13Header + friday13Hits + found(18) + zeroClockReport()
        + "\n\n--- Presented by Quorvel ---\n";
    const std::string consoleText = greeting + ordinaryConditions + yearQuestions + friday13Search;
    // Sizes 1 and 2 are smaller than a single three-byte UTF-8 character, 3 just holds one, 7 and
    // 64 end in the middle of characters, and 100000 takes the whole text in one block.
    for (std::size_t blockSize : {1, 2, 3, 7, 64, 1000, 100000}) {
        SCOPED_TRACE(blockSize);
        // A new directory for each size, so a file from the round before cannot pass for this
        // one's.
        fs::path directory = makeTemporaryDirectory();
        scriptClocks({}, {});
        DialogueRun run = runDialogueIn(directory, "0\n13\n5\n2000\n2010\n", TextEncoding::cp932, blockSize);
        // Can go before the checks, as the run already holds the contents of its files.
        fs::remove_all(directory);
        EXPECT_EQ(run.status, 0);
        // The reference is converted in one piece by iconv, so it cannot share a mistake made at a
        // block's edge.
        EXPECT_EQ(run.console, iconvCp932(consoleText));
        // The file is named in the console's encoding.
        EXPECT_EQ(run.files[iconvCp932(friday13FileName)], asResultsFileBytes(fileText));
    }
}

// Only the results file gets CR LF. The console changes its encoding but keeps the line feeds as
// they are.
TEST(Run, ShiftJisConsoleGetsTheSameTextInCodePage932WithBareLineFeeds)
{
    DialogueRun run = runUnclocked("0\n13\n5\n2000\n2010\n", TextEncoding::cp932);
    EXPECT_EQ(run.console, iconvCp932(greeting + ordinaryConditions + yearQuestions + friday13Search));
    // Names the likely mistake directly, the file's line ends reaching the console, where the
    // comparison above would only show two long texts that differ.
    EXPECT_EQ(run.console.find('\r'), std::string::npos);
    EXPECT_EQ(run.status, 0);
}

} // namespace
