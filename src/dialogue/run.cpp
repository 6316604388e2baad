#include "dialogue/run.h"

#include "calendar/date.h"
#include "dialogue/answer_history.h"
#include "dialogue/answer_reader.h"
#include "dialogue/output.h"
#include "dialogue/results_file.h"
#include "dialogue/texts.h"
#include "platform/system_message.h"
#include "platform/time_services.h"
#include "timing/timing_report.h"

#include <cerrno>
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
constexpr Question startYearQuestion{texts::startYearPrompt, texts::yearRejection, texts::startYearClosing, 1000, 9999,
                                     true};
constexpr Question endYearQuestion{texts::endYearPrompt, texts::yearRejection, texts::endYearClosing, 1000, 9999,
                                   true};

enum class Asked { accepted, inputEnded, readFailed, outOfMemory };

// The conversation with the user: what is shown, and where the answers come from.
struct Dialogue {
    Output output;
    AnswerInput input;
    int readError; // errno of a failed read of standard input
};

// One of the question's texts, on the console and, once the results file
// exists, in it too.
void show(Output* output, const Question& question, const char* text)
{
    if (question.mirrored)
        printBoth(output, texts::asIs, text);
    else
        printConsole(output, texts::asIs, text);
}

// Asks until an answer lies in the question's range. Every line read is kept
// in the history, when there is one, as answer_history.h tells.
Asked ask(Dialogue* dialogue, const Question& question, AnswerNode** history, int* answer)
{
    Output* output = &dialogue->output;
    for (;;) {
        show(output, question, question.prompt);
        flushConsole(output);
        Answer read = readAnswer(&dialogue->input);
        if (read.status == AnswerStatus::endOfInput)
            return Asked::inputEnded;
        if (read.status == AnswerStatus::readError) {
            dialogue->readError = read.error;
            return Asked::readFailed;
        }
        if (read.status == AnswerStatus::number) {
            *answer = read.value;
            if (history != nullptr)
                recordAnswer(history, read.value);
            if (question.mirrored)
                printFile(output, texts::answerLine, read.value);
            if (read.value >= question.lowest && read.value <= question.highest) {
                show(output, question, question.closing);
                return Asked::accepted;
            }
        } else if (history != nullptr) {
            recordNoNumber(history);
        }
        show(output, question, question.rejection);
        if (history != nullptr) {
            AnswerNode* next = appendAnswer(*history, read.value);
            if (next == nullptr)
                return Asked::outOfMemory;
            *history = next;
        }
    }
}

struct Conditions {
    int jokeAnswer; // to the first question: 1 chose the joke mode, 0 had the day and weekday asked
    int targetDay;
    int targetWeekday;
    const SearchMode* mode;
    AnswerNode* jokeHistory;
    AnswerNode* dayHistory;
    AnswerNode* weekdayHistory;
};

// The one place the histories go: once the file has shown them, or when the
// run stops before it could.
void releaseHistories(Conditions* conditions)
{
    releaseHistory(&conditions->jokeHistory);
    releaseHistory(&conditions->dayHistory);
    releaseHistory(&conditions->weekdayHistory);
}

Asked askConditions(Dialogue* dialogue, Conditions* conditions)
{
    Asked asked = ask(dialogue, jokeQuestion, &conditions->jokeHistory, &conditions->jokeAnswer);
    if (asked == Asked::accepted && conditions->jokeAnswer == 1) {
        // The joke mode is the search for Friday the 18th.
        conditions->targetDay = 18;
        conditions->targetWeekday = 5;
    } else if (asked == Asked::accepted) {
        asked = ask(dialogue, dayQuestion, &conditions->dayHistory, &conditions->targetDay);
        if (asked == Asked::accepted)
            asked = ask(dialogue, weekdayQuestion, &conditions->weekdayHistory, &conditions->targetWeekday);
    }
    // Friday the 18th is the joke mode also when asked for by day and weekday.
    conditions->mode = &ordinarySearch;
    if (conditions->targetWeekday == 5 && conditions->targetDay == 18)
        conditions->mode = &friday18Search;
    else if (conditions->targetWeekday == 5 && conditions->targetDay == 13)
        conditions->mode = &friday13Search;
    return asked;
}

void reportFileFailure(Output* output, const FileFailure& failure)
{
    if (failure.error != 0)
        printError(output, failure.message, output->fileName.c_str(), systemMessage(failure.error).c_str());
}

// The file shows the dialogue that came before it existed: every question
// that was asked, so the day and weekday too unless the first answer chose the
// joke mode. Returns the exit status so far: 1 when the file cannot be made.
int startResultsFile(Output* output, Conditions* conditions)
{
    FileFailure failure = openResultsFile(output, *conditions->mode);
    reportFileFailure(output, failure);
    writeTranscript(output, conditions->jokeHistory, jokeQuestion.prompt, jokeQuestion.rejection,
                    jokeQuestion.closing);
    if (conditions->jokeAnswer == 0) {
        writeTranscript(output, conditions->dayHistory, dayQuestion.prompt, dayQuestion.rejection,
                        dayQuestion.closing);
        writeTranscript(output, conditions->weekdayHistory, weekdayQuestion.prompt, weekdayQuestion.rejection,
                        weekdayQuestion.closing);
    }
    releaseHistories(conditions);
    return failure.error == 0 ? 0 : 1;
}

int search(Output* output, int targetDay, int targetWeekday, int startYear, int endYear)
{
    int hitCount = 0;
    for (int year = startYear; year <= endYear; ++year)
        for (int month = 1; month <= 12; ++month)
            if (matchesWeekday(year, month, targetDay, targetWeekday) == 1)
                printBoth(output, texts::hitLine, ++hitCount, year, month, targetDay);
    return hitCount;
}

void printHeader(Output* output, const Conditions& conditions, int startYear, int endYear)
{
    printBoth(output, texts::searchStart);
    if (startYear != endYear)
        printBoth(output, texts::rangeStart, startYear);
    printBoth(output, texts::headerYearAndDay, endYear, conditions.targetDay);
    printBoth(output, texts::asIs, texts::weekdayNames[conditions.targetWeekday]);
    if (conditions.mode->jokeNote)
        printBoth(output, texts::jokeNote);
    printBoth(output, texts::headerEnd);
}

void printSummary(Output* output, int hitCount)
{
    if (hitCount == 0) {
        printBoth(output, texts::noHits);
        return;
    }
    printBoth(output, texts::hitTotal, hitCount);
    printBoth(output, texts::searchEnd);
}

// Puts the complete results file in place and reports what went wrong on
// either channel. Returns the exit status.
int finish(Output* output, int status)
{
    // The console tells that the file is being saved before it is.
    flushConsole(output);
    FileFailure failure = closeResultsFile(output);
    reportFileFailure(output, failure);
    if (failure.error != 0)
        status = 1;
    return reportConsole(output, status);
}

// A run that cannot go on leaves an earlier results file as it was.
int stopEarly(Dialogue* dialogue, Conditions* conditions, Asked asked)
{
    Output* output = &dialogue->output;
    releaseHistories(conditions);
    discardResultsFile(output);
    if (asked == Asked::outOfMemory)
        printError(output, texts::outOfMemory);
    else if (asked == Asked::readFailed)
        printError(output, texts::cannotRead, systemMessage(dialogue->readError).c_str());
    else
        printError(output, texts::inputEnded);
    return reportConsole(output, 1);
}

} // namespace

int runSearch(std::FILE* input, int console, int errors, TextEncoding consoleEncoding, std::size_t blockSize)
{
    std::unique_ptr<TimeRecord> startTime(new (std::nothrow) TimeRecord{});
    std::unique_ptr<TimeRecord> endTime(new (std::nothrow) TimeRecord{});
    if (!startTime || !endTime)
        return 1;

    Dialogue dialogue{consoleOutput(console, errors, consoleEncoding, blockSize), {input, false}, 0};
    Output* output = &dialogue.output;
    printConsole(output, texts::ordinaryTitle);
    printConsole(output, texts::creditLine);

    Conditions conditions{0, 0, 0, &ordinarySearch, createHistory(), createHistory(), createHistory()};
    if (conditions.jokeHistory == nullptr || conditions.dayHistory == nullptr || conditions.weekdayHistory == nullptr)
        return stopEarly(&dialogue, &conditions, Asked::outOfMemory);
    Asked asked = askConditions(&dialogue, &conditions);
    if (asked != Asked::accepted)
        return stopEarly(&dialogue, &conditions, asked);

    int status = startResultsFile(output, &conditions);

    int startYear = 0;
    int endYear = 0;
    asked = ask(&dialogue, startYearQuestion, nullptr, &startYear);
    if (asked == Asked::accepted)
        asked = ask(&dialogue, endYearQuestion, nullptr, &endYear);
    if (asked != Asked::accepted)
        return stopEarly(&dialogue, &conditions, asked);
    if (endYear < startYear)
        std::swap(startYear, endYear);

    printHeader(output, conditions, startYear, endYear);
    platform::GetLocalTime(startTime.get());
    std::int64_t startTick = platform::GetTickCount();
    printSummary(output, search(output, conditions.targetDay, conditions.targetWeekday, startYear, endYear));
    platform::GetLocalTime(endTime.get());
    std::int64_t endTick = platform::GetTickCount();
    printTimingReport(startTick, endTick, startTime.get(), endTime.get(), output);
    startTime.reset();
    endTime.reset();

    printConsole(output, texts::consoleFarewell);
    printFile(output, texts::fileFarewell);
    printConsole(output, texts::saving);
    status = finish(output, status);
    platform::Sleep(3000);
    return status;
}
