#include "support/dialogue_harness.h"
#include "support/program_runs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

namespace {

// Reads one of the report's time lines from the console text; -1 when absent.
std::time_t readTimeLine(const std::string& console, const std::string& label)
{
    std::size_t at = console.find(label + " = ");
    if (at == std::string::npos)
        return -1;
    const std::string format = label + " = %d年%d月%d日 %d時%d分%d.%d秒";
    std::tm fields{};
    int millisecond = 0;
    int read = std::sscanf(console.c_str() + at, format.c_str(), &fields.tm_year, &fields.tm_mon, &fields.tm_mday,
                           &fields.tm_hour, &fields.tm_min, &fields.tm_sec, &millisecond);
    if (read != 7 || millisecond < 0 || millisecond > 999)
        return -1;
    fields.tm_year -= 1900;
    fields.tm_mon -= 1;
    fields.tm_isdst = -1;
    return std::mktime(&fields);
}

// The whole line that starts with the label, line feed included.
std::string lineOf(const std::string& text, const std::string& label)
{
    std::size_t at = text.find(label);
    if (at == std::string::npos)
        return {};
    std::size_t end = text.find('\n', at);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
}

// Sets a time zone for the test's length, restoring the one before.
struct TimeZone {
    std::string before;
    bool hadOne;
    explicit TimeZone(const char* zone)
    {
        const char* current = std::getenv("TZ");
        hadOne = current != nullptr;
        before = hadOne ? current : "";
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone()
    {
        if (hadOne)
            setenv("TZ", before.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
};

// The whole run with the real clocks and pause: it really waits three seconds,
// the only test of the pause's length. The run around it takes next to no
// time, so the bound above is loose enough for a machine under load.
TEST(RealClocks, ReportShowsTheLocalTimeOfTheSearch)
{
    // Nine hours off universal time, so a report in universal time shows.
    TimeZone zone("JST-9");
    std::time_t before = std::time(nullptr);
    auto started = std::chrono::steady_clock::now();
    DialogueRun run = runDialogue("0\n13\n5\n2010\n2010\n");
    auto lasted = std::chrono::steady_clock::now() - started;
    std::time_t after = std::time(nullptr);
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_GE(lasted, std::chrono::milliseconds(3000));
    EXPECT_LT(lasted, std::chrono::seconds(10));

    std::time_t start = readTimeLine(run.console, "検索開始時刻");
    std::time_t end = readTimeLine(run.console, "検索終了時刻");
    ASSERT_NE(start, -1) << run.console;
    ASSERT_NE(end, -1) << run.console;
    // A couple of minutes' leeway for a wall clock adjusted during the run.
    EXPECT_GE(start, before - 120);
    EXPECT_LE(start, after + 120);
    EXPECT_GE(end, before - 120);
    EXPECT_LE(end, after + 120);

    EXPECT_NE(run.console.find("\n検索所用時間 = "), std::string::npos) << run.console;
    const std::string file = run.files[console::friday13FileName];
    EXPECT_NE(file.find(asResultsFileBytes(lineOf(run.console, "検索開始時刻"))), std::string::npos);
    EXPECT_NE(file.find(asResultsFileBytes(lineOf(run.console, "検索終了時刻"))), std::string::npos);
    EXPECT_NE(file.find(asResultsFileBytes("\n検索所用時間 = ")), std::string::npos);
}

// A wall clock half way through a leap second, on a system whose clock
// counts them: a time line has no second 60, so it shows the minute's last
// second with the leap second's own milliseconds.
TEST(RealClocks, LeapSecondShowsAsTheMinutesLastSecond)
{
    namespace fs = std::filesystem;
    if (!fs::exists("/usr/share/zoneinfo/right/UTC"))
        GTEST_SKIP() << "needs the time zones that count leap seconds (right/ in tzdata)";
    fs::path directory = makeTemporaryDirectory();
    AnsweredRun run = runAnswered(directory, "0\n13\n5\n2010\n2010\n", [](ProgramSetup* setup) {
        setup->environment = {"LC_ALL=C.UTF-8", "TZ=right/UTC"};
        setup->preloaded = {WEEKDAY_LEAP_SECOND_CLOCK};
    });
    std::string file = readFile(directory / console::friday13FileName);
    fs::remove_all(directory);

    ASSERT_EQ(describe(run.status), exited(0));
    for (const std::string line : {"検索開始時刻 = 2016年12月31日 23時59分59.500秒\n",
                                   "検索終了時刻 = 2016年12月31日 23時59分59.500秒\n"}) {
        EXPECT_NE(run.console.find(line), std::string::npos) << run.console;
        EXPECT_NE(file.find(asResultsFileBytes(line)), std::string::npos) << line;
    }
}

} // namespace
