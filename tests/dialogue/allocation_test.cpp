#include "support/console_texts.h"
#include "support/dialogue_harness.h"
#include "support/scripted_time_services.h"

#include <gtest/gtest.h>

#include <new>

// The program obtains its records and history nodes with nothrow new and
// handles a null result. This binary replaces that operator so a test can make
// one chosen allocation fail.
namespace {
int allocationsUntilFailure = -1; // -1: none fails
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (allocationsUntilFailure >= 0 && allocationsUntilFailure-- == 0)
        return nullptr;
    // The plain operator, so that delete pairs with it under the sanitizers.
    return ::operator new(size);
}

namespace {

struct AllocationCase {
    int failing;         // which nothrow allocation of the run fails, counting from 0
    int status;
    bool consoleEmpty;   // ended before the greeting
    bool reportsMemory;  // one line on standard error says memory ran out
    bool timingReport;   // the report's elapsed line is on the console
};

// Answers 2 (rejected, so one history node is appended), then 0, 13, 5, 2010, 2010.
// The run's nothrow allocations, in order: the start and end time records,
// the three histories, the appended node, the timing report's duration record;
// number 7 is past the last, so nothing fails.
TEST(AllocationFailure, EndsCleanlyWhereverMemoryRunsOut)
{
    const AllocationCase cases[] = {
        {0, 1, true, false, false},  {1, 1, true, false, false},  {2, 1, false, true, false},
        {3, 1, false, true, false},  {4, 1, false, true, false},  {5, 1, false, true, false},
        {6, 0, false, false, false}, {7, 0, false, false, true},
    };
    for (const AllocationCase& c : cases) {
        SCOPED_TRACE(c.failing);
        scriptClocks({}, {});
        allocationsUntilFailure = c.failing;
        DialogueRun run = runDialogue("2\n0\n13\n5\n2010\n2010\n");
        allocationsUntilFailure = -1;
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.console.empty(), c.consoleEmpty);
        EXPECT_EQ(run.errors, c.reportsMemory ? "weekday-search: メモリが足りません。\n" : "");
        EXPECT_EQ(run.console.find("検索所用時間 = ") != std::string::npos, c.timingReport);
        if (c.reportsMemory) {
            EXPECT_TRUE(run.files.empty()) << "no results file before the conditions are complete";
        }
        if (c.status == 0) {
            EXPECT_TRUE(run.console.ends_with(console::farewell));
        }
    }
}

} // namespace
