#include "platform/time_services.h"

#include <cerrno>
#include <ctime>

namespace platform {

void prepareClocks()
{
    // Otherwise the first localtime_r reads the zone file.
    tzset();
}

void GetLocalTime(TimeRecord* now)
{
    timespec clock{};
    clock_gettime(CLOCK_REALTIME, &clock);
    tm local{};
    localtime_r(&clock.tv_sec, &local);
    now->year = static_cast<std::uint16_t>(local.tm_year + 1900);
    now->month = static_cast<std::uint16_t>(local.tm_mon + 1);
    now->dayOfWeek = static_cast<std::uint16_t>(local.tm_wday);
    now->day = static_cast<std::uint16_t>(local.tm_mday);
    now->hour = static_cast<std::uint16_t>(local.tm_hour);
    now->minute = static_cast<std::uint16_t>(local.tm_min);
    // A record has no second 60: a leap second shows as the minute's last
    // one, with its own milliseconds.
    now->second = static_cast<std::uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    now->millisecond = static_cast<std::uint16_t>(clock.tv_nsec / 1000000);
}

std::uint32_t GetTickCount()
{
    // The monotonic clock never jumps with wall-clock adjustments; keeping
    // only the low 32 bits makes it wrap exactly as a 32-bit counter does.
    timespec clock{};
    clock_gettime(CLOCK_MONOTONIC, &clock);
    auto milliseconds = static_cast<std::uint64_t>(clock.tv_sec) * 1000u
        + static_cast<std::uint64_t>(clock.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(milliseconds);
}

void Sleep(std::uint32_t milliseconds)
{
    timespec wait{};
    wait.tv_sec = static_cast<time_t>(milliseconds / 1000u);
    wait.tv_nsec = static_cast<long>(milliseconds % 1000u) * 1000000L;
    while (nanosleep(&wait, &wait) == -1 && errno == EINTR) {
    }
}

} // namespace platform
