/*
 * Answers the clock and pause calls from the Win32 functions of the same names, keeping no state
 * between calls.
 */
#include "platform/time_services.h"

#include <windows.h>

namespace platform {

// Windows keeps the time zone loaded for every process.
void prepareClocks()
{
}

void GetLocalTime(TimeRecord* now)
{
    SYSTEMTIME local{};
    ::GetLocalTime(&local);
    now->year = local.wYear;
    now->month = local.wMonth;
    now->dayOfWeek = local.wDayOfWeek;
    now->day = local.wDay;
    now->hour = local.wHour;
    now->minute = local.wMinute;
    now->second = local.wSecond;
    now->millisecond = local.wMilliseconds;
}

std::uint32_t GetTickCount()
{
    // Without the leading :: this would find platform::GetTickCount and call itself without end.
    return ::GetTickCount();
}

void Sleep(std::uint32_t milliseconds)
{
    ::Sleep(milliseconds);
}

} // namespace platform
