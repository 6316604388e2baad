/*
 * Checks the calendar functions first against std::chrono, over every date from 1000 to 9999 and
 * at chosen instants, then against fixed cases whose answers are written out. The fixed cases also
 * cover what the sweep leaves out, such as years below 1000, months and days out of range, and
 * weekday matches on invalid dates.
 */
#include "calendar/date.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace {

using namespace std::chrono;

TEST(Date, AgreesWithStdChronoOnEveryDayOfEveryMonthFrom1000To9999)
{
    // Subtracting the number of 1 January 1970 lines both counts up, so the test does not depend
    // on where dayNumber starts counting.
    const std::int64_t unixEpoch = dayNumber(1970, 1, 1);
    for (int y = 1000; y <= 9999; ++y) {
        for (int m = 1; m <= 12; ++m) {
            // Runs to 31 in every month, so that dates such as 30 February test the refusals too.
            for (int d = 1; d <= 31; ++d) {
                year_month_day date{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
                ASSERT_EQ(isValidDate(y, m, d), date.ok()) << y << '-' << m << '-' << d;
                if (!date.ok())
                    continue;
                ASSERT_EQ(dayNumber(y, m, d) - unixEpoch, sys_days{date}.time_since_epoch().count())
                    << y << '-' << m << '-' << d;
                // c_encoding counts from Sunday as 0 to Saturday as 6, and the loop below requires
                // a match for that one weekday and no other.
                int expected = static_cast<int>(weekday{sys_days{date}}.c_encoding());
                ASSERT_EQ(weekdayOf(y, m, d), expected) << y << '-' << m << '-' << d;
                for (int w = 0; w <= 6; ++w)
                    ASSERT_EQ(matchesWeekday(y, m, d, w), w == expected ? 1 : 0);
            }
        }
    }
}

TEST(MillisecondNumber, DifferencesAreTheTimeBetweenAsStdChronoCountsIt)
{
    // The third and fourth readings are 1 ms apart across a year's end; 1 March 2100 follows a
    // February without a leap day.
    const struct {
        int year, month, day, hour, minute, second, millisecond;
    } readings[] = {
        {1970, 1, 1, 0, 0, 0, 1},       {2000, 2, 29, 12, 30, 15, 250}, {2023, 12, 31, 23, 59, 59, 999},
        {2024, 1, 1, 0, 0, 0, 0},       {2024, 2, 29, 23, 59, 59, 999}, {2100, 3, 1, 0, 0, 0, 0},
        {9999, 12, 31, 23, 59, 59, 999},
    };
    const std::int64_t unixEpoch = millisecondNumber(1970, 1, 1, 0, 0, 0, 0);
    for (const auto& r : readings) {
        sys_time<milliseconds> expected = sys_days{year{r.year} / month{static_cast<unsigned>(r.month)}
                                                   / day{static_cast<unsigned>(r.day)}}
            + hours{r.hour} + minutes{r.minute} + seconds{r.second} + milliseconds{r.millisecond};
        EXPECT_EQ(millisecondNumber(r.year, r.month, r.day, r.hour, r.minute, r.second, r.millisecond) - unixEpoch,
                  expected.time_since_epoch().count())
            << r.year << '-' << r.month << '-' << r.day;
    }
}

struct DateCase {
    int year, month, day;
    bool valid;
};

TEST(Date, RejectsWhatLiesOutsideTheCalendar)
{
    // Centuries are leap years only when divisible by 400, hence 2000 but not 1900 or 2100. Year
    // 999 lies just below the first accepted year.
    const DateCase cases[] = {
        {2000, 2, 29, true},  {2004, 2, 29, true},  {1900, 2, 29, false}, {2100, 2, 29, false},
        {2000, 2, 30, false}, {2010, 4, 31, false}, {2010, 1, 31, true},  {2010, 4, 30, true},
        {999, 6, 15, false},  {1000, 1, 1, true},   {2010, 0, 1, false},  {2010, 13, 1, false},
        {2010, 1, 0, false},  {2010, 1, 32, false}, {2010, -1, 1, false}, {2010, 1, -5, false},
    };
    for (const DateCase& c : cases)
        EXPECT_EQ(isValidDate(c.year, c.month, c.day), c.valid) << c.year << '-' << c.month << '-' << c.day;
}

TEST(Date, WorkedExamples)
{
    EXPECT_EQ(weekdayOf(2010, 4, 15), 4);
    EXPECT_EQ(weekdayOf(2000, 1, 1), 6);
    EXPECT_EQ(matchesWeekday(2010, 4, 15, 4), 1);
    EXPECT_EQ(matchesWeekday(2010, 4, 15, 5), 0);
    // 31 April must match no weekday at all, rather than count as 1 May, a Saturday.
    for (int w = 0; w <= 6; ++w)
        EXPECT_EQ(matchesWeekday(2010, 4, 31, w), 0);
    for (int w = 0; w <= 6; ++w)
        EXPECT_EQ(matchesWeekday(999, 1, 1, w), 0);
}

TEST(Date, FridaysThe13thFrom2000To2010)
{
    int count = 0;
    int firstYear = 0;
    int firstMonth = 0;
    // The count goes up only on a match, so the year and month are stored at the first hit alone
    // and would stay 0 without one.
    for (int y = 2000; y <= 2010; ++y)
        for (int m = 1; m <= 12; ++m)
            if (matchesWeekday(y, m, 13, 5) == 1 && ++count == 1) {
                firstYear = y;
                firstMonth = m;
            }
    EXPECT_EQ(count, 18);
    EXPECT_EQ(firstYear, 2000);
    EXPECT_EQ(firstMonth, 10);

    // Each match adds 1, so the sum is the number of months whose 18th is a Friday; the last check
    // shows that it is June.
    int fridays18th2010 = 0;
    for (int m = 1; m <= 12; ++m)
        fridays18th2010 += matchesWeekday(2010, m, 18, 5);
    EXPECT_EQ(fridays18th2010, 1);
    EXPECT_EQ(matchesWeekday(2010, 6, 18, 5), 1);
}

} // namespace
