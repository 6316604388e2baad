#include "timing/timing_report.h"

#include "calendar/date.h"
#include "dialogue/texts.h"

#include <memory>
#include <new>

namespace {

constexpr std::int64_t counterRange = std::int64_t{1} << 32;

void printTimeLine(void (*print)(Output*, const char*, ...), Output* output, const char* format,
                   const TimeRecord* time)
{
    print(output, format, time->year, time->month, time->day, time->hour, time->minute, time->second,
          time->millisecond);
}

void printClockReadings(void (*print)(Output*, const char*, ...), Output* output, const TimeRecord* start,
                        const TimeRecord* end)
{
    print(output, texts::clockReadings);
    printTimeLine(print, output, texts::startLine, start);
    printTimeLine(print, output, texts::endLine, end);
}

void subtractWhole(std::int64_t* rest, std::int64_t unit, std::uint16_t* count)
{
    while (*rest >= unit) {
        ++*count;
        *rest -= unit;
    }
}

} // namespace

std::int64_t localMilliseconds(const TimeRecord* record)
{
    return record->millisecond + record->second * std::int64_t{1000} + record->minute * std::int64_t{60000}
        + record->hour * std::int64_t{3600000}
        + dayNumber(record->year, record->month, record->day) * std::int64_t{86400000};
}

void printTimingReport(std::int64_t startTick, std::int64_t endTick, const TimeRecord* startRecord,
                       const TimeRecord* endRecord, Output* resultsFile)
{
    if (startRecord == nullptr || endRecord == nullptr || resultsFile == nullptr)
        return;
    std::unique_ptr<TimeRecord> duration(new (std::nothrow) TimeRecord{});
    if (!duration)
        return;

    printClockReadings(printConsole, resultsFile, startRecord, endRecord);
    printClockReadings(printFile, resultsFile, startRecord, endRecord);

    std::int64_t clockElapsed = localMilliseconds(endRecord) - localMilliseconds(startRecord);
    std::int64_t tickElapsed = endTick - startTick;
    // The counter wrapped between the readings: the true interval is the
    // difference modulo 2^32.
    if (tickElapsed < 0 && tickElapsed > -counterRange)
        tickElapsed += counterRange;
    std::int64_t discrepancy = clockElapsed > tickElapsed ? clockElapsed - tickElapsed : tickElapsed - clockElapsed;

    std::int64_t rest = tickElapsed;
    subtractWhole(&rest, 3600000, &duration->hour);
    subtractWhole(&rest, 60000, &duration->minute);
    subtractWhole(&rest, 1000, &duration->second);
    duration->millisecond = static_cast<std::uint16_t>(rest);

    printBoth(resultsFile, texts::elapsedLabel);
    int hours = duration->hour;
    int minutes = duration->minute;
    int seconds = duration->second;
    int milliseconds = duration->millisecond;
    if (hours != 0) {
        // The console pads the seconds with a space, the file with a zero.
        printConsole(resultsFile, texts::consoleHours, hours, minutes, seconds, milliseconds);
        printFile(resultsFile, texts::fileHours, hours, minutes, seconds, milliseconds);
    } else if (minutes != 0) {
        printBoth(resultsFile, texts::minutesLine, minutes, seconds, milliseconds);
    } else if (seconds != 0) {
        printBoth(resultsFile, texts::secondsLine, seconds, milliseconds);
    } else if (tickElapsed > 0) {
        printBoth(resultsFile, texts::millisecondsLine, milliseconds);
    } else if (tickElapsed == 0) {
        printBoth(resultsFile, texts::underOneMillisecond);
    } else {
        // Only readings that no 32-bit counter gives come here.
        printBoth(resultsFile, texts::unmeasurable);
    }
    if (discrepancy != 0)
        printBoth(resultsFile, texts::discrepancyWarning, static_cast<long long>(discrepancy));
}
