#pragma once

// Runs of the shipped program in a directory that holds the results file of
// an earlier run, as the tests of its endings, its start conditions and its
// save drive them: what it showed, how it ended and what it left.

#include "support/console_texts.h"
#include "support/program_process.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

inline const std::string earlier = "13日の金曜日検索スクリプト: an earlier run's file\r\n";

// Friday the 13th, answered one question at a time.
inline const std::vector<std::string> shortSearch = {"0\n", "13\n", "5\n", "2000\n", "2010\n"};
inline const std::vector<std::string> longestSearch = {"0\n", "13\n", "5\n", "1000\n", "9999\n"};
inline const std::string prompts[] = {console::jokePrompt, console::dayPrompt, console::weekdayPrompt,
                                      console::startYearPrompt, console::endYearPrompt};

// The hit lines of a search for Friday the 13th, by std::chrono's calendar.
std::string fridaysThe13th(int firstYear, int lastYear);

// The results file of a whole run up to its timing report.
std::string completeFileStart(int firstYear, int lastYear);

// Whether the bytes are the whole results file of a run over those years.
bool isCompleteFile(const std::string& bytes, int firstYear, int lastYear);

// One started program, its working directory holding the earlier file.
struct Started {
    std::filesystem::path directory;
    std::filesystem::path streams; // its input and standard error, kept out of the directory
    ProgramProcess process;
    std::string console; // what the test has read of it so far
};

// Changes what startProgram is given, or the directory before the start.
using Adjustment = std::function<void(ProgramSetup*)>;

// Standard input is a pipe the test writes, or a directory, which cannot be read.
Started start(ProgramInput input, ProgramConsole console, long long fileSizeLimit = -1, long long openFileLimit = -1,
              const Adjustment& adjust = nullptr);

void answer(Started* run, const std::string& text);
void endInput(Started* run);

// Reads the console until the text has shown the given number of times;
// false when the console ends first or nothing comes for ten seconds.
bool readUntil(Started* run, const std::string& text, int times = 1);

// Answers the questions before the given one (1 to 5) and waits at its prompt.
void atPrompt(Started* run, int question);

// Gives every answer of the short search at once.
void answerAll(Started* run);

// While the run writes its results file, the content is a file without a
// name: nothing stands beside the earlier file.
void expectUnnamedContent(const Started& run);

struct Ending {
    int status; // the wait status
    std::string errors;
    std::map<std::string, std::string> left;     // the directory afterwards
    ino_t inode;                                 // the results file's
    std::map<std::string, std::string> metadata; // the results file's, as fileMetadata gives it
    std::string otherName;                       // what anotherName holds
};

// Another name of the earlier file, or a file someone linked to the
// results file's name, kept beside the run's streams on the same file system.
std::filesystem::path anotherName(const ProgramSetup& setup);

// Waits for the program to end, killing it after the given time, and takes
// stock; the directories go.
Ending finish(Started* run, int timeoutSeconds = 60);

// What a run that was answered from a file showed, and how it ended.
struct AnsweredRun {
    int status; // the wait status
    std::string console;
    std::string errors;
};

// Runs the program to its end in the directory, answered from a file kept
// with its console and standard error outside the directory; the adjustment
// changes how it is started.
AnsweredRun runAnswered(const std::filesystem::path& directory, const std::string& answers,
                        const Adjustment& adjust = nullptr);

// How a process ended, as the tests expect it: "exit N" or "signal NAME".
std::string exited(int code);
std::string signalled(int signal);
std::string describe(int status);

// strace's options for doing to the program what the expressions, separated
// by spaces, say.
std::vector<std::string> injecting(const std::string& expressions);

inline const std::string inputEnded = "weekday-search: すべての質問に答える前に入力が終わりました。\n";
std::string cannotCreateFile(int error);
std::string cannotWriteFile(int error);
std::string cannotWriteConsole(int error);

// Whether the system refused to start the program as the case asks (a PID
// namespace of its own needs a privilege): the case is skipped then. Any
// other failure to start fails it.
bool startRefused(Started* run);

// Why a case run by another user did not start, or empty when it did: that
// user must reach the temporary folders (the program runs from a copy there),
// and the case is skipped where it cannot. Any other failure to start fails it.
std::string whyNotStartedAsAnotherUser(Started* run);

// Users and groups for the cases that need more than one; no accounts need
// exist for them.
constexpr uid_t owner = 4001;
constexpr uid_t member = 4002; // another user, in the shared group
constexpr gid_t sharedGroup = 4000;

void own(const std::filesystem::path& path, uid_t user, gid_t group, mode_t mode);
