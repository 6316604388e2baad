// The search core against the same check made through std::chrono, one hit
// line written to both channels, and the whole run of the largest search with
// its output converted to code page 932.
#include "calendar/date.h"
#include "dialogue/output.h"
#include "dialogue/texts.h"
#include "support/dialogue_harness.h"
#include "support/scripted_time_services.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

int chronoMatches(int year, int month, int day, int weekday)
{
    using namespace std::chrono;
    year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                        std::chrono::day{static_cast<unsigned>(day)}};
    return date.ok() && std::chrono::weekday{sys_days{date}}.c_encoding() == static_cast<unsigned>(weekday) ? 1 : 0;
}

// Every (year, month) pair of the searchable range, for Friday the 13th.
template <int (*matches)(int, int, int, int)>
void allMonths(benchmark::State& state)
{
    int day = 13;
    int weekday = 5;
    int hits = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(day);
        benchmark::DoNotOptimize(weekday);
        hits = 0;
        for (int year = 1000; year <= 9999; ++year)
            for (int month = 1; month <= 12; ++month)
                hits += matches(year, month, day, weekday);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * 9000 * 12);
    state.counters["hits"] = hits; // the same for both, or one of them is wrong
}

void searchCore(benchmark::State& state)
{
    allMonths<matchesWeekday>(state);
}

void chronoCheck(benchmark::State& state)
{
    allMonths<chronoMatches>(state);
}

// One line of the search's output, as the search writes it: to the console
// in UTF-8 and to the file in code page 932 with CR LF, both going to
// /dev/null in blocks. Its time is the time of a line.
void hitLine(benchmark::State& state)
{
    int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere == -1) {
        state.SkipWithError("/dev/null cannot be opened");
        return;
    }
    Output output = consoleOutput(nowhere, nowhere, TextEncoding::utf8);
    output.file.descriptor = nowhere;
    int count = 0;
    int year = 1000;
    for (auto _ : state) {
        ++count;
        printBoth(&output, texts::hitLine, count, year, 1 + count % 12, 13);
        year = year == 9999 ? 1000 : year + 1;
    }
    flushConsole(&output);
    flushChannel(&output.file);
    close(nowhere);
    state.SetItemsProcessed(state.iterations());
}

// The results file cannot be pointed elsewhere, so the run works in a
// directory in memory (tmpfs) where there is one, to keep the disk out of it.
fs::path makeWorkingDirectory()
{
    fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "weekday-search-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        std::abort();
    return pattern;
}

// 1000 to 9999, Friday the 13th, through the tests' harness, for a block size:
// the console in code page 932, it and standard error in memory, the clocks
// scripted so that no pause waits. The harness reads the results file back
// after each run, a small part of the time.
void wholeSearch(benchmark::State& state)
{
    fs::path directory = makeWorkingDirectory();
    std::size_t consoleBytes = 0;
    for (auto _ : state) {
        scriptClocks({}, {});
        DialogueRun run = runDialogueIn(directory, "0\n13\n5\n1000\n9999\n", TextEncoding::cp932,
                                        static_cast<std::size_t>(state.range(0)));
        if (run.status != 0)
            state.SkipWithError("the run failed");
        consoleBytes = run.console.size();
    }
    state.counters["consoleBytes"] = static_cast<double>(consoleBytes);
    fs::remove_all(directory);
}

} // namespace

BENCHMARK(searchCore);
BENCHMARK(chronoCheck);
BENCHMARK(hitLine);
BENCHMARK(wholeSearch)->ArgName("blockSize")->RangeMultiplier(4)->Range(64, 65536)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
