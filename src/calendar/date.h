#pragma once

// Gregorian calendar questions asked by the search. Months are 1 to 12,
// weekdays 0 = Sunday to 6 = Saturday.

bool isValidDate(int year, int month, int day);

// Weekday of a valid date.
int weekdayOf(int year, int month, int day);

// 1 when the date exists and falls on the weekday, else 0.
int matchesWeekday(int year, int month, int day, int weekday);
