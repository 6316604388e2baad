#pragma once

#include <cstdint>

// Gregorian calendar questions asked by the search. Months are 1 to 12,
// weekdays 0 = Sunday to 6 = Saturday. Defined here, inline, because the
// search asks them for every month of up to 9000 years: a call per month
// would cost about as much as the answer.

inline bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

inline int daysInMonth(int year, int month)
{
    if (month == 2)
        return isLeapYear(year) ? 29 : 28;
    if (month == 4 || month == 6 || month == 9 || month == 11)
        return 30;
    return 31;
}

inline bool isValidDate(int year, int month, int day)
{
    // Years before 1000 lie outside what the search offers.
    if (year < 1000 || month < 1 || day < 1 || month > 12)
        return false;
    // Every month has 28 days: most days need no more asking.
    return day <= 28 || day <= daysInMonth(year, month);
}

// Weekday of a valid date.
inline int weekdayOf(int year, int month, int day)
{
    // Zeller's congruence: January and February count as months 13 and 14
    // of the year before, so the leap day comes last.
    if (month <= 2) {
        year -= 1;
        month += 12;
    }
    return (day + year / 400 + (5 * year) / 4 - year / 100 + (26 * month + 16) / 10) % 7;
}

// 1 when the date exists and falls on the weekday, else 0.
inline int matchesWeekday(int year, int month, int day, int weekday)
{
    return isValidDate(year, month, day) && weekdayOf(year, month, day) == weekday ? 1 : 0;
}

// Days from 1 January of the year 1 to a valid date of a later year, so that
// the difference of two is the days between them.
inline std::int64_t dayNumber(int year, int month, int day)
{
    std::int64_t yearsBefore = year - 1;
    std::int64_t days = yearsBefore * 365 + yearsBefore / 4 - yearsBefore / 100 + yearsBefore / 400;
    for (int earlier = 1; earlier < month; ++earlier)
        days += daysInMonth(year, earlier);
    return days + day - 1;
}

// Milliseconds from the start of 1 January of the year 1 to the given time of
// a valid date, so that two readings a month, a year or a leap day apart
// still differ by the time between them.
inline std::int64_t millisecondNumber(int year, int month, int day, int hour, int minute, int second,
                                      int millisecond)
{
    return dayNumber(year, month, day) * 86400000 + hour * std::int64_t{3600000} + minute * std::int64_t{60000}
        + second * std::int64_t{1000} + millisecond;
}
