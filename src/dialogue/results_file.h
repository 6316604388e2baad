#pragma once

#include "dialogue/answer_history.h"
#include "dialogue/output.h"
#include "dialogue/texts.h"

// What went wrong with the results file, as the run reports it.
struct FileFailure {
    int error;           // 0 when nothing did; else the errno, for the system's reason
    const char* message; // the text that tells it, naming the file and giving the reason
};

// What the run searches for, decided once its conditions are known, and what
// follows from it.
struct SearchMode {
    const char* fileName; // the results file's
    const char* title;    // the results file's
    bool jokeNote;        // the header marks the joke mode
};

inline constexpr SearchMode ordinarySearch{texts::ordinaryFileName, texts::ordinaryTitle, false};
inline constexpr SearchMode friday13Search{texts::friday13FileName, texts::friday13Title, false};
inline constexpr SearchMode friday18Search{texts::friday18FileName, texts::friday18Title, true};

// Starts the results file of the search's mode for the working directory,
// and writes its title and credit line. The file takes its name only when
// closed; an earlier file of that name stays as it was until then. When the
// file cannot be made, or stands but is one the runner may not write, the
// run goes on without it.
FileFailure openResultsFile(Output* output, const SearchMode& mode);

// Replays one question's dialogue into the file from its history: the prompt
// and each answer, the rejection message between answers, the closing text
// after the last.
void writeTranscript(Output* output, AnswerNode* history, const char* prompt, const char* rejectionMessage,
                     const char* closingText);

// Puts the complete file in place under its name, replacing any earlier one,
// and removes what runs killed while saving left beside it. Tells the first
// failed write or what became of the save (save/save.h); nothing when the
// file was never made, whose failure was reported then.
FileFailure closeResultsFile(Output* output);

// Drops the unfinished file of a run that ends early; an earlier file of its
// name stays as it was.
void discardResultsFile(Output* output);
