/*
 * Reports one timed run from two clocks. The tick counter supplies the elapsed time shown, while
 * the wall-clock records give the start and end lines and a cross-check. The tick difference is
 * corrected for a wrap, split into units and printed in the form its largest non-zero unit calls
 * for, then a warning follows if the clocks differ.
 */
#include "timing/timing_report.h"

#include "calendar/date.h"
#include "dialogue/texts.h"

#include <memory>
#include <new>

namespace {

// One full turn of the counter in milliseconds, about 49.7 days. A longer interval cannot be told
// from a shorter one.
constexpr std::int64_t counterRange = std::int64_t{1} << 32;

// To one channel, printConsole or printFile.
void printClockReadings(void (*print)(Output*, const char*, ...) PRINTF_FORMAT(2, 3), Output* output,
                        const TimeRecord* start, const TimeRecord* end)
{
    print(output, texts::clockReadings);
    print(output, texts::startLine, start->year, start->month, start->day, start->hour, start->minute, start->second,
          start->millisecond);
    print(output, texts::endLine, end->year, end->month, end->day, end->hour, end->minute, end->second,
          end->millisecond);
}

// Milliseconds from the start of the calendar to the record's local date and time.
std::int64_t localMilliseconds(const TimeRecord* record)
{
    return millisecondNumber(record->year, record->month, record->day, record->hour, record->minute, record->second,
                             record->millisecond);
}

// Leaves less than one unit in *rest, and a negative rest untouched. Units must go from largest to
// smallest. A difference below 2^32 ms holds at most 1193 hours, which fits the 16-bit count.
void subtractWhole(std::int64_t* rest, std::int64_t unit, std::uint16_t* count)
{
    while (*rest >= unit) {
        ++*count;
        *rest -= unit;
    }
}

} // namespace

void printTimingReport(std::int64_t startTick, std::int64_t endTick, const TimeRecord* startRecord,
                       const TimeRecord* endRecord, Output* output)
{
    if (startRecord == nullptr || endRecord == nullptr || output == nullptr)
        return;
    // Zeroed, because subtractWhole counts up from what the fields hold. Allocated before the
    // first print, so that a failure leaves no partial report.
    std::unique_ptr<TimeRecord> duration(new (std::nothrow) TimeRecord{});
    if (!duration)
        return;

    printClockReadings(printConsole, output, startRecord, endRecord);
    printClockReadings(printFile, output, startRecord, endRecord);

    std::int64_t clockElapsed = localMilliseconds(endRecord) - localMilliseconds(startRecord);
    // Readings of 4294967000 and then 500 differ by -4294966500, which the correction turns into
    // 796 ms.
    std::int64_t tickElapsed = endTick - startTick;
    // The counter wrapped between the readings: the true interval is the
    // difference modulo 2^32.
    if (tickElapsed < 0 && tickElapsed > -counterRange)
        tickElapsed += counterRange;
    std::int64_t discrepancy = clockElapsed > tickElapsed ? clockElapsed - tickElapsed : tickElapsed - clockElapsed;

    // For example, 3723004 ms becomes 1 hour, 2 minutes, 3 seconds and 4 ms.
    std::int64_t rest = tickElapsed;
    subtractWhole(&rest, 3600000, &duration->hour);
    subtractWhole(&rest, 60000, &duration->minute);
    subtractWhole(&rest, 1000, &duration->second);
    duration->millisecond = static_cast<std::uint16_t>(rest);

    printBoth(output, texts::elapsedLabel);
    int hours = duration->hour;
    int minutes = duration->minute;
    int seconds = duration->second;
    int milliseconds = duration->millisecond;
    // A negative time leaves these three counts at 0 and so reaches the tests of tickElapsed
    // itself, whose sign the 16-bit milliseconds have lost.
    if (hours != 0) {
        // The console pads the seconds with a space, the file with a zero.
        printConsole(output, texts::consoleHours, hours, minutes, seconds, milliseconds);
        printFile(output, texts::fileHours, hours, minutes, seconds, milliseconds);
    } else if (minutes != 0) {
        printBoth(output, texts::minutesLine, minutes, seconds, milliseconds);
    } else if (seconds != 0) {
        printBoth(output, texts::secondsLine, seconds, milliseconds);
    } else if (tickElapsed > 0) {
        printBoth(output, texts::millisecondsLine, milliseconds);
    } else if (tickElapsed == 0) {
        printBoth(output, texts::underOneMillisecond);
    } else {
        // Only readings that no 32-bit counter gives come here.
        printBoth(output, texts::unmeasurable);
    }
    if (discrepancy != 0)
        printBoth(output, texts::discrepancyWarning, static_cast<long long>(discrepancy));
}
