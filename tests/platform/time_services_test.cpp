#include "platform/time_services.h"

#include <gtest/gtest.h>

#include <sys/time.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <thread>

namespace {

using namespace std::chrono;

// A local date and time as a count of milliseconds, so that two readings can
// be compared across a change of second, day or month.
milliseconds localMilliseconds(int year, unsigned month, unsigned day, int hour, int minute, int second,
                               int millisecond)
{
    sys_days date{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}};
    return date.time_since_epoch() + hours{hour} + minutes{minute} + seconds{second} + milliseconds{millisecond};
}

milliseconds localMilliseconds(system_clock::time_point point)
{
    std::time_t whole = system_clock::to_time_t(point);
    // to_time_t may round; take the milliseconds from the same whole second.
    if (system_clock::from_time_t(whole) > point)
        --whole;
    std::tm local{};
    localtime_r(&whole, &local);
    auto fraction = duration_cast<milliseconds>(point - system_clock::from_time_t(whole));
    return localMilliseconds(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                             static_cast<unsigned>(local.tm_mday), local.tm_hour, local.tm_min, local.tm_sec,
                             static_cast<int>(fraction.count()));
}

TEST(TimeServices, LocalTimeIsTheSystemClockInLocalTime)
{
    system_clock::time_point before = system_clock::now();
    TimeRecord now{};
    platform::GetLocalTime(&now);

    ASSERT_TRUE(now.month >= 1 && now.month <= 12);
    ASSERT_LT(now.millisecond, 1000);
    year_month_day date{std::chrono::year{now.year} / std::chrono::month{now.month} / std::chrono::day{now.day}};
    ASSERT_TRUE(date.ok());
    EXPECT_EQ(weekday{sys_days{date}}.c_encoding(), now.dayOfWeek);

    milliseconds read = localMilliseconds(now.year, now.month, now.day, now.hour, now.minute, now.second,
                                          now.millisecond);
    milliseconds expected = localMilliseconds(before);
    EXPECT_GE(read, expected);
    EXPECT_LE(read, expected + seconds{2});
}

TEST(TimeServices, TickCountCountsMilliseconds)
{
    steady_clock::time_point start = steady_clock::now();
    std::uint32_t startTick = platform::GetTickCount();
    std::this_thread::sleep_for(milliseconds{50});
    std::uint32_t endTick = platform::GetTickCount();
    auto elapsed = duration_cast<milliseconds>(steady_clock::now() - start).count();

    // Unsigned difference: right also when the counter wrapped in between.
    std::uint32_t ticks = endTick - startTick;
    EXPECT_GE(ticks, 50u);
    // Readings in whole milliseconds can gain at most one on the interval around them.
    EXPECT_LE(ticks, static_cast<std::uint32_t>(elapsed) + 1);
}

volatile std::sig_atomic_t alarms = 0;

void countAlarm(int)
{
    alarms = alarms + 1;
}

TEST(TimeServices, SleepWaitsOutASignal)
{
    struct sigaction handler{};
    handler.sa_handler = countAlarm;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = 0; // no SA_RESTART: the signal interrupts the wait
    struct sigaction previous{};
    ASSERT_EQ(sigaction(SIGALRM, &handler, &previous), 0);
    alarms = 0;
    itimerval timer{};
    timer.it_value.tv_usec = 5000;
    ASSERT_EQ(setitimer(ITIMER_REAL, &timer, nullptr), 0);

    steady_clock::time_point start = steady_clock::now();
    platform::Sleep(100);
    auto elapsed = steady_clock::now() - start;

    itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &previous, nullptr);
    EXPECT_EQ(alarms, 1);
    EXPECT_GE(elapsed, milliseconds{100});
}

} // namespace
