#include "dialogue/run.h"

#include "calendar/date.h"
#include "dialogue/answer_history.h"
#include "dialogue/answer_reader.h"
#include "dialogue/output.h"
#include "dialogue/results_file.h"
#include "dialogue/texts.h"
#include "platform/time_services.h"
#include "timing/timing_report.h"

#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace {

struct Question {
    const char* prompt;
    const char* rejection;
    const char* closing; // follows the accepted answer
    int lowest;
    int highest;
    bool mirrored; // asked once the results file exists, which then shows it too
};

constexpr Question jokeQuestion{texts::jokePrompt, texts::jokeRejection, texts::jokeClosing, 0, 1, false};
constexpr Question dayQuestion{texts::dayPrompt, texts::dayRejection, texts::dayClosing, 1, 31, false};
constexpr Question weekdayQuestion{texts::weekdayPrompt, texts::weekdayRejection, texts::weekdayClosing, 0, 6, false};
constexpr Question startYearQuestion{texts::startYearPrompt, texts::yearRejection, "\n", 1000, 9999, true};
constexpr Question endYearQuestion{texts::endYearPrompt, texts::yearRejection, "", 1000, 9999, true};

enum class Asked { accepted, inputEnded, outOfMemory };

// Asks until an answer lies in the question's range. Every answer read is kept
// in the history, when there is one, for the results file's transcript.
Asked ask(Output* output, std::FILE* input, const Question& question, AnswerNode** history, int* answer)
{
    auto print = question.mirrored ? printBoth : printConsole;
    for (;;) {
        print(output, "%s", question.prompt);
        flushConsole(output);
        Answer read = readAnswer(input);
        if (read.status == AnswerStatus::endOfInput)
            return Asked::inputEnded;
        if (read.status == AnswerStatus::number) {
            *answer = read.value;
            if (history != nullptr)
                recordAnswer(history, read.value);
            if (question.mirrored)
                printFile(output, "%d\n", read.value);
            if (read.value >= question.lowest && read.value <= question.highest) {
                print(output, "%s", question.closing);
                return Asked::accepted;
            }
        }
        print(output, "%s", question.rejection);
        if (read.status == AnswerStatus::number && history != nullptr) {
            AnswerNode* next = appendAnswer(*history, read.value);
            if (next == nullptr)
                return Asked::outOfMemory;
            *history = next;
        }
    }
}

struct Conditions {
    int jokeMode;
    int targetDay;
    int targetWeekday;
    AnswerNode* jokeHistory;
    AnswerNode* dayHistory;
    AnswerNode* weekdayHistory;
};

void releaseHistories(Conditions* conditions)
{
    releaseHistory(&conditions->jokeHistory);
    releaseHistory(&conditions->dayHistory);
    releaseHistory(&conditions->weekdayHistory);
}

Asked askConditions(Output* output, std::FILE* input, Conditions* conditions)
{
    Asked asked = ask(output, input, jokeQuestion, &conditions->jokeHistory, &conditions->jokeMode);
    if (asked != Asked::accepted)
        return asked;
    // The joke mode is the search for Friday the 18th.
    if (conditions->jokeMode == 1) {
        conditions->targetDay = 18;
        conditions->targetWeekday = 5;
        return Asked::accepted;
    }
    asked = ask(output, input, dayQuestion, &conditions->dayHistory, &conditions->targetDay);
    if (asked != Asked::accepted)
        return asked;
    asked = ask(output, input, weekdayQuestion, &conditions->weekdayHistory, &conditions->targetWeekday);
    if (conditions->targetWeekday == 5 && conditions->targetDay == 18)
        conditions->jokeMode = 1;
    return asked;
}

// The file shows the dialogue that came before it existed; the day and weekday
// questions are left out in joke mode, which fixes both.
void startResultsFile(Output* output, Conditions* conditions)
{
    int error = openResultsFile(output, conditions->jokeMode, conditions->targetDay, conditions->targetWeekday);
    if (error != 0)
        printError(output, texts::cannotCreate, output->fileName.c_str(), std::strerror(error));
    writeTranscript(output, &conditions->jokeHistory, jokeQuestion.prompt, jokeQuestion.rejection,
                    jokeQuestion.closing);
    if (conditions->jokeMode == 0) {
        writeTranscript(output, &conditions->dayHistory, dayQuestion.prompt, dayQuestion.rejection,
                        dayQuestion.closing);
        writeTranscript(output, &conditions->weekdayHistory, weekdayQuestion.prompt, weekdayQuestion.rejection,
                        weekdayQuestion.closing);
    }
    releaseHistories(conditions);
}

int search(Output* output, const Conditions& conditions, int startYear, int endYear)
{
    int hitCount = 0;
    for (int year = startYear; year <= endYear; ++year)
        for (int month = 1; month <= 12; ++month)
            if (matchesWeekday(year, month, conditions.targetDay, conditions.targetWeekday) == 1)
                printBoth(output, texts::hitLine, ++hitCount, year, month, conditions.targetDay);
    return hitCount;
}

void printHeader(Output* output, const Conditions& conditions, int startYear, int endYear)
{
    printBoth(output, "%s", texts::searchStart);
    if (startYear != endYear)
        printBoth(output, texts::rangeStart, startYear);
    const char* note = conditions.targetWeekday == 5 && conditions.jokeMode == 1 ? texts::jokeNote : "";
    printBoth(output, texts::headerYearAndDay, endYear, conditions.targetDay);
    printBoth(output, "%s%s%s", texts::weekdayNames[conditions.targetWeekday], note, texts::headerEnd);
}

void printSummary(Output* output, int hitCount)
{
    if (hitCount == 0) {
        printBoth(output, "%s", texts::noHits);
        return;
    }
    printBoth(output, texts::hitTotal, hitCount);
    printBoth(output, "%s", texts::searchEnd);
}

// Closes the results file and reports what went wrong on either channel.
// Returns the exit status.
int finish(Output* output, int status)
{
    int fileError = closeResultsFile(output);
    if (fileError != 0) {
        printError(output, texts::cannotWrite, output->fileName.c_str(), std::strerror(fileError));
        status = 1;
    }
    flushConsole(output);
    if (output->consoleError != 0) {
        printError(output, texts::cannotWriteConsole, std::strerror(output->consoleError));
        status = 1;
    }
    return status;
}

int stopEarly(Output* output, Conditions* conditions, Asked asked)
{
    releaseHistories(conditions);
    printError(output, "%s", asked == Asked::outOfMemory ? texts::outOfMemory : texts::inputEnded);
    return finish(output, 1);
}

} // namespace

int runSearch(std::FILE* input, std::FILE* console, std::FILE* errors, TextEncoding consoleEncoding)
{
    std::unique_ptr<TimeRecord> startTime(new (std::nothrow) TimeRecord{});
    std::unique_ptr<TimeRecord> endTime(new (std::nothrow) TimeRecord{});
    if (!startTime || !endTime)
        return 1;

    Output output{console, consoleEncoding, 0, errors, nullptr, {}, 0};
    printConsole(&output, "%s%s", texts::ordinaryTitle, texts::creditLine);

    Conditions conditions{0, 0, 0, createHistory(), createHistory(), createHistory()};
    if (conditions.jokeHistory == nullptr || conditions.dayHistory == nullptr || conditions.weekdayHistory == nullptr)
        return stopEarly(&output, &conditions, Asked::outOfMemory);
    Asked asked = askConditions(&output, input, &conditions);
    if (asked != Asked::accepted)
        return stopEarly(&output, &conditions, asked);

    startResultsFile(&output, &conditions);
    int status = output.file == nullptr ? 1 : 0;

    int startYear = 0;
    int endYear = 0;
    asked = ask(&output, input, startYearQuestion, nullptr, &startYear);
    if (asked == Asked::accepted)
        asked = ask(&output, input, endYearQuestion, nullptr, &endYear);
    if (asked != Asked::accepted)
        return stopEarly(&output, &conditions, asked);
    if (endYear < startYear)
        std::swap(startYear, endYear);

    printHeader(&output, conditions, startYear, endYear);
    platform::GetLocalTime(startTime.get());
    std::int64_t startTick = platform::GetTickCount();
    printSummary(&output, search(&output, conditions, startYear, endYear));
    platform::GetLocalTime(endTime.get());
    std::int64_t endTick = platform::GetTickCount();
    printTimingReport(startTick, endTick, startTime.get(), endTime.get(), &output);
    startTime.reset();
    endTime.reset();

    printConsole(&output, "%s", texts::consoleFarewell);
    printFile(&output, "%s", texts::fileFarewell);
    printConsole(&output, "%s", texts::saving);
    status = finish(&output, status);
    platform::Sleep(3000);
    return status;
}
