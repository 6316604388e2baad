/*
 * Answers the platform clock and pause calls from file-level state instead of real time.
 * scriptClocks replaces both scripts and resets the read counts and recorded pauses, the two
 * clocks then advance independently, and Sleep returns at once after noting its argument.
 */
#include "support/scripted_time_services.h"

#include <cstddef>

namespace {

std::vector<TimeRecord> scriptedTimes;
std::vector<std::uint32_t> scriptedTicks;
std::size_t timesRead = 0;
std::size_t ticksRead = 0;
std::vector<std::uint32_t> pauses;

template <typename Reading>
Reading next(const std::vector<Reading>& script, std::size_t* read)
{
    if (script.empty())
        return Reading{};
    // The count keeps rising past the script's end, so a two-reading script yields indexes 0, 1,
    // 1.
    std::size_t index = *read < script.size() ? *read : script.size() - 1;
    ++*read;
    return script[index];
}

} // namespace

void scriptClocks(std::vector<TimeRecord> localTimes, std::vector<std::uint32_t> ticks)
{
    scriptedTimes = std::move(localTimes);
    scriptedTicks = std::move(ticks);
    timesRead = 0;
    ticksRead = 0;
    pauses.clear();
}

const std::vector<std::uint32_t>& requestedPauses()
{
    return pauses;
}

namespace platform {

void GetLocalTime(TimeRecord* now)
{
    *now = next(scriptedTimes, &timesRead);
}

std::uint32_t GetTickCount()
{
    return next(scriptedTicks, &ticksRead);
}

void Sleep(std::uint32_t milliseconds)
{
    pauses.push_back(milliseconds);
}

} // namespace platform
