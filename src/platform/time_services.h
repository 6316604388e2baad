#pragma once

#include <cstdint>

// A point in local time, field for field as the wall clock reports it.
struct TimeRecord {
    std::uint16_t year;
    std::uint16_t month;
    std::uint16_t dayOfWeek; // 0 = Sunday
    std::uint16_t day;
    std::uint16_t hour;
    std::uint16_t minute;
    std::uint16_t second;
    std::uint16_t millisecond;
};

// The clocks and the pause the program relies on. Each build links exactly
// one implementation; the tests link a scripted one.
namespace platform {

// Loads what the clocks need before the first reading, so that loading it
// (the time zone, which may be slow to read) does not fall between the two
// clocks' readings. Called once at start.
void prepareClocks();

// Local date and time to the millisecond.
void GetLocalTime(TimeRecord* now);

// Milliseconds since an arbitrary start, wrapping at 2^32 like a 32-bit counter.
std::uint32_t GetTickCount();

// Waits the given number of milliseconds, also when a signal interrupts the wait.
void Sleep(std::uint32_t milliseconds);

} // namespace platform
