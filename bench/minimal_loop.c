/* The least a program can do for the largest search, 1000 to 9999, Friday the
   13th: the same hit lines, to the console in UTF-8 and to a code page 932
   file with CR LF line ends, through printf and fprintf. bench/measure sets
   the whole program against it. */
#include <stdio.h>

static int daysIn(int year, int month)
{
    int leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2)
        return leap ? 29 : 28;
    return month == 4 || month == 6 || month == 9 || month == 11 ? 30 : 31;
}

/* Zeller's congruence, 0 = Sunday. */
static int weekdayOf(int year, int month, int day)
{
    if (month <= 2) {
        year -= 1;
        month += 12;
    }
    return (day + year / 400 + (5 * year) / 4 - year / 100 + (26 * month + 16) / 10) % 7;
}

int main(void)
{
    const int day = 13;
    const int weekday = 5;
    FILE* file = fopen("minimal-loop.txt", "wb");
    if (file == NULL)
        return 1;
    int hitCount = 0;
    for (int year = 1000; year <= 9999; ++year)
        for (int month = 1; month <= 12; ++month)
            if (day <= daysIn(year, month) && weekdayOf(year, month, day) == weekday) {
                ++hitCount;
                printf("%5d：%d年%2d月%2d日\n", hitCount, year, month, day);
                /* "：", "年", "月" and "日" in code page 932 */
                fprintf(file, "%5d\x81\x46%d\x94\x4e%2d\x8c\x8e%2d\x93\xfa\r\n", hitCount, year, month, day);
            }
    return fclose(file) != 0;
}
