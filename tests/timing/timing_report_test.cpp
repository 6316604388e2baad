/*
 * Checks the text and the order of what printTimingReport writes for given tick counts and wall
 * clock records. Most cases are rows of a table, run through one parameterized test that captures
 * the console and the results file in temporary files. Separate tests cover the order of writes
 * between the two channels, null arguments and an output without a results file. The last one runs
 * the whole dialogue on scripted clocks, to show which readings reach the report and where it
 * stands in the run.
 */
#include "timing/timing_report.h"

#include "dialogue/output.h"
#include "support/console_texts.h"
#include "support/dialogue_harness.h"
#include "support/scripted_time_services.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <string>

namespace {

// An Output whose console and results file are both temporary files.
struct CapturedOutput {
    // Both files must be declared before output, whose initializer already takes the console
    // file's descriptor; members are initialized in the order of declaration.
    std::FILE* consoleFile = std::tmpfile();
    std::FILE* resultsFile = std::tmpfile();
    Output output = consoleOutput(fileno(consoleFile), -1, TextEncoding::utf8);

    // The output starts without a results file, and this attaches the temporary one before any
    // text is printed.
    CapturedOutput() { output.file.descriptor = fileno(resultsFile); }
    ~CapturedOutput()
    {
        std::fclose(consoleFile);
        std::fclose(resultsFile);
    }
    // A copy would close the same two files a second time in its destructor.
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    // Flushes first, since the channel may still hold text that has not reached the descriptor.
    // The same goes for file().
    std::string console()
    {
        flushChannel(&output.console);
        return descriptorText(fileno(consoleFile));
    }
    std::string file()
    {
        flushChannel(&output.file);
        return descriptorText(fileno(resultsFile));
    }
};

// Fields: year, month, day of week, day, hour, minute, second, millisecond.
struct ReportCase {
    // Becomes part of the test's name, so it must be unique among the rows and hold only letters,
    // digits and underscores.
    const char* name;
    TimeRecord start;
    TimeRecord end;
    // Wider than a 32-bit counter, so that a row can also give readings no such counter could
    // return.
    std::int64_t startTick;
    std::int64_t endTick;
    const char* console;
    const char* file = nullptr; // where it differs from the console's, as UTF-8 with plain line feeds
};

constexpr std::int64_t wrapsAt = std::int64_t{1} << 32;

// The warning line shows how far the tick difference and the wall clock difference lie apart. In
// TicksAheadOfWallClock the ticks give 70 - 10 = 60 ms and the records 45 ms, hence 15. In
// WallClockJumpsAnHour the records give 3600300 ms against 300, hence 3600000. The elapsed time
// changes its form with its size: 200 ms stays in milliseconds, 2000 ms becomes 2.000 seconds,
// 60000 ms becomes 1 minute 00.000, and 7385250 ms is 2 hours, 3 minutes and 5.250 seconds.
const ReportCase reportCases[] = {
    {"ClocksUnchanged", {2024, 3, 2, 5, 9, 7, 4, 8}, {2024, 3, 2, 5, 9, 7, 4, 8}, 5000, 5000,
     "\n\n検索開始時刻 = 2024年 3月5日  9時 7分 4.008秒\n"
     "検索終了時刻 = 2024年 3月5日  9時 7分 4.008秒\n"
     "\n検索所用時間 = １ミリ秒未満！\n"},
    {"ExactlyTwoSeconds", {2024, 11, 6, 30, 12, 0, 58, 500}, {2024, 11, 6, 30, 12, 1, 0, 500}, 1000, 3000,
     "\n\n検索開始時刻 = 2024年11月30日 12時 0分58.500秒\n"
     "検索終了時刻 = 2024年11月30日 12時 1分 0.500秒\n"
     "\n検索所用時間 = 2.000秒\n"},
    {"HoursPadSecondsBySpaceOnConsoleAndZeroInFile", {2023, 1, 1, 2, 3, 4, 5, 6}, {2023, 1, 1, 2, 5, 7, 10, 256},
     100000, 100000 + 7385250,
     "\n\n検索開始時刻 = 2023年 1月2日  3時 4分 5.006秒\n"
     "検索終了時刻 = 2023年 1月2日  5時 7分10.256秒\n"
     "\n検索所用時間 = 2時間03分 5.250秒\n",
     "\n\n検索開始時刻 = 2023年 1月2日  3時 4分 5.006秒\n"
     "検索終了時刻 = 2023年 1月2日  5時 7分10.256秒\n"
     "\n検索所用時間 = 2時間03分05.250秒\n"},
    {"Minutes", {2023, 12, 0, 31, 22, 58, 59, 999}, {2023, 12, 0, 31, 23, 2, 5, 249}, 4294000000, 4294185250,
     "\n\n検索開始時刻 = 2023年12月31日 22時58分59.999秒\n"
     "検索終了時刻 = 2023年12月31日 23時 2分 5.249秒\n"
     "\n検索所用時間 = 3分05.250秒\n"},
    {"TicksAheadOfWallClock", {2024, 2, 4, 29, 0, 0, 0, 0}, {2024, 2, 4, 29, 0, 0, 0, 45}, 10, 70,
     "\n\n検索開始時刻 = 2024年 2月29日  0時 0分 0.000秒\n"
     "検索終了時刻 = 2024年 2月29日  0時 0分 0.045秒\n"
     "\n検索所用時間 = 60ミリ秒\n"
     "※：測定誤差発生の可能性あり（約15ミリ秒）\n"},
    {"OneDigitDiscrepancyIsPadded", {2024, 2, 4, 29, 0, 0, 0, 0}, {2024, 2, 4, 29, 0, 0, 0, 2}, 10, 17,
     "\n\n検索開始時刻 = 2024年 2月29日  0時 0分 0.000秒\n"
     "検索終了時刻 = 2024年 2月29日  0時 0分 0.002秒\n"
     "\n検索所用時間 = 7ミリ秒\n"
     "※：測定誤差発生の可能性あり（約 5ミリ秒）\n"},
    {"OneMinuteLateInTheMonth", {2024, 7, 4, 25, 20, 30, 15, 123}, {2024, 7, 4, 25, 20, 31, 15, 123}, 123456, 183456,
     "\n\n検索開始時刻 = 2024年 7月25日 20時30分15.123秒\n"
     "検索終了時刻 = 2024年 7月25日 20時31分15.123秒\n"
     "\n検索所用時間 = 1分00.000秒\n"},
    // The day of the month falls back from 31 to 1, the month moves on.
    {"AcrossTheEndOfA31DayMonth", {2024, 1, 3, 31, 23, 59, 59, 900}, {2024, 2, 4, 1, 0, 0, 0, 100}, 5000, 5200,
     "\n\n検索開始時刻 = 2024年 1月31日 23時59分59.900秒\n"
     "検索終了時刻 = 2024年 2月1日  0時 0分 0.100秒\n"
     "\n検索所用時間 = 200ミリ秒\n"},
    {"AcrossTheEndOfAYear", {2023, 12, 0, 31, 23, 59, 59, 950}, {2024, 1, 1, 1, 0, 0, 0, 50}, 9000, 9100,
     "\n\n検索開始時刻 = 2023年12月31日 23時59分59.950秒\n"
     "検索終了時刻 = 2024年 1月1日  0時 0分 0.050秒\n"
     "\n検索所用時間 = 100ミリ秒\n"},
    // The wall clock put forward an hour (summer time) while 300 ms passed.
    {"WallClockJumpsAnHour", {2024, 3, 0, 31, 1, 59, 59, 900}, {2024, 3, 0, 31, 3, 0, 0, 200}, 100, 400,
     "\n\n検索開始時刻 = 2024年 3月31日  1時59分59.900秒\n"
     "検索終了時刻 = 2024年 3月31日  3時 0分 0.200秒\n"
     "\n検索所用時間 = 300ミリ秒\n"
     "※：測定誤差発生の可能性あり（約3600000ミリ秒）\n"},
    // 0x100 ticks up to the wrap and 0x64 after it.
    {"TickCounterWrapsBetweenReadings", {2024, 5, 5, 10, 8, 0, 0, 0}, {2024, 5, 5, 10, 8, 0, 0, 356}, 0xFFFFFF00,
     0x00000064,
     "\n\n検索開始時刻 = 2024年 5月10日  8時 0分 0.000秒\n"
     "検索終了時刻 = 2024年 5月10日  8時 0分 0.356秒\n"
     "\n検索所用時間 = 356ミリ秒\n"},
    // No 32-bit counter goes back by a whole 2^32.
    {"Unmeasurable", {2024, 5, 5, 10, 8, 0, 0, 0}, {2024, 5, 5, 10, 8, 0, 0, 0}, wrapsAt + 100, 100,
     "\n\n検索開始時刻 = 2024年 5月10日  8時 0分 0.000秒\n"
     "検索終了時刻 = 2024年 5月10日  8時 0分 0.000秒\n"
     "\n検索所用時間 = 測定不能……\n"
     "※：測定誤差発生の可能性あり（約4294967296ミリ秒）\n"},
};

// Names the row when a case fails, instead of dumping its bytes.
void PrintTo(const ReportCase& row, std::ostream* out)
{
    *out << row.name;
}

class TimingReport : public testing::TestWithParam<ReportCase> {};

// Each row becomes a test of its own, with fresh temporary files, so no text carries over from one
// row to the next.
TEST_P(TimingReport, PrintsTheReportOnTheConsoleAndInTheFile)
{
    const ReportCase& row = GetParam();
    CapturedOutput captured;
    printTimingReport(row.startTick, row.endTick, &row.start, &row.end, &captured.output);
    EXPECT_EQ(captured.console(), row.console);
    // One expected text usually serves both channels, converted to the file's bytes here; a row
    // gives a second text only where the wording itself differs.
    EXPECT_EQ(captured.file(), asResultsFileBytes(row.file != nullptr ? row.file : row.console));
    // Checked after console() and file() have flushed, so a write that failed during the flush is
    // caught as well.
    EXPECT_EQ(captured.output.console.error, 0);
    EXPECT_EQ(captured.output.file.error, 0);
}

// The generator replaces the numeric suffix with the row's name, so a failing case can be found in
// the table by its test name.
INSTANTIATE_TEST_SUITE_P(Readings, TimingReport, testing::ValuesIn(reportCases),
                         [](const testing::TestParamInfo<ReportCase>& info) { return info.param.name; });

TEST(TimingReportOrder, BothTimeLinesReachTheConsoleBeforeTheFileThenEachLineGoesToBoth)
{
    // One file behind both channels, each sending every text on at once,
    // shows the order of the writes.
    std::FILE* both = std::tmpfile();
    Output output = consoleOutput(fileno(both), -1, TextEncoding::utf8, 1);
    // Both channels share one descriptor and so one file position: each write lands behind the one
    // before, whichever channel sent it.
    output.file.descriptor = fileno(both);
    const TimeRecord start{2024, 2, 4, 29, 0, 0, 0, 0};
    const TimeRecord end{2024, 2, 4, 29, 0, 0, 0, 45};
    printTimingReport(10, 70, &start, &end, &output);
    // Read before fclose, which closes the descriptor and discards the temporary file.
    const std::string written = descriptorText(fileno(both));
    std::fclose(both);

    const std::string timeLines = "\n\n検索開始時刻 = 2024年 2月29日  0時 0分 0.000秒\n"
                                  "検索終了時刻 = 2024年 2月29日  0時 0分 0.045秒\n";
    const std::string label = "\n検索所用時間 = ";
    const std::string elapsed = "60ミリ秒\n";
    const std::string warning = "※：測定誤差発生の可能性あり（約15ミリ秒）\n";
    // The two time lines form one block per channel, console first. After that the label, the
    // elapsed time and the warning each go to the console and then to the file before the next
    // text begins.
    EXPECT_EQ(written, timeLines + asResultsFileBytes(timeLines) + label + asResultsFileBytes(label) + elapsed
                           + asResultsFileBytes(elapsed) + warning + asResultsFileBytes(warning));
}

// The readings themselves are good, one second apart by both clocks, so only the null pointer can
// account for the silence. Neither channel may get even the part that the other record would
// allow.
TEST(TimingReportSilence, MissingRecordSilencesTheWholeReport)
{
    const TimeRecord start{2024, 3, 2, 5, 9, 7, 4, 8};
    const TimeRecord end{2024, 3, 2, 5, 9, 7, 5, 8};

    CapturedOutput noStart;
    printTimingReport(0, 1000, nullptr, &end, &noStart.output);
    EXPECT_EQ(noStart.console(), "");
    EXPECT_EQ(noStart.file(), "");

    CapturedOutput noEnd;
    printTimingReport(0, 1000, &start, nullptr, &noEnd.output);
    EXPECT_EQ(noEnd.console(), "");
    EXPECT_EQ(noEnd.file(), "");

    // With no output there is nothing to compare; the case passes if the call returns.
    printTimingReport(0, 1000, &start, &end, nullptr);
}

TEST(TimingReportWithoutFile, TheConsoleStillGetsTheWholeReport)
{
    const TimeRecord start{2024, 3, 2, 5, 9, 7, 4, 8};
    const TimeRecord end{2024, 3, 2, 5, 9, 7, 5, 8};
    CapturedOutput captured;
    int file = captured.output.file.descriptor;
    // A descriptor of -1 stands for a run that has no results file.
    captured.output.file.descriptor = -1;
    printTimingReport(0, 1000, &start, &end, &captured.output);
    // Put back before file() flushes the channel, so text wrongly held for the file during the
    // call would now reach it and fail the last expectation.
    captured.output.file.descriptor = file;
    EXPECT_EQ(captured.console(), "\n\n検索開始時刻 = 2024年 3月5日  9時 7分 4.008秒\n"
                                  "検索終了時刻 = 2024年 3月5日  9時 7分 5.008秒\n"
                                  "\n検索所用時間 = 1.000秒\n");
    EXPECT_EQ(captured.file(), "");
}

// The clocks must be scripted before the dialogue runs, as the run takes its readings from that
// script.
TEST(TimingReportInTheRun, FirstReadingsAreTheStartSecondTheEndReportFollowsTheSummary)
{
    // Distinct readings: the first pair must become the start, the second the end.
    scriptClocks({{2024, 6, 5, 14, 10, 20, 30, 40}, {2024, 6, 5, 14, 10, 20, 31, 290}}, {7000, 8250});
    // Fridays the 13th in 2010: August only.
    DialogueRun run = runDialogue("0\n13\n5\n2010\n2010\n");

    // The ticks give 8250 - 7000 = 1250 ms, and the records, from 30.040 to 31.290 seconds, give
    // the same, so no warning line is expected.
    const std::string report = "\n\n検索開始時刻 = 2024年 6月14日 10時20分30.040秒\n"
                               "検索終了時刻 = 2024年 6月14日 10時20分31.290秒\n"
                               "\n検索所用時間 = 1.250秒\n";
    const std::string header = "2010年に13日の金曜日は……\n\n";
    const std::string hits = "    1：2010年 8月13日\n"
                             "\n以上、1回あるよ。\n\n"
                             "\n検索終了！\n";
    // The console's closing text has one more line feed at its end than the file's.
    const std::string consoleEnd = "\n\n--- Presented by Quorvel ---\n\n";
    // Searched for as one joined string, so the hits, the summary, the report and the closing line
    // must follow each other with nothing in between.
    EXPECT_NE(run.console.find(header + hits + report + consoleEnd), std::string::npos) << run.console;

    const std::string file = run.files[console::friday13FileName];
    EXPECT_NE(file.find(asResultsFileBytes(header + hits + report + "\n\n--- Presented by Quorvel ---\n")),
              std::string::npos);
}

} // namespace
