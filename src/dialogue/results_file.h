#pragma once

#include "dialogue/answer_history.h"
#include "dialogue/output.h"

// Starts the results file, named by the search's mode, under a temporary name
// in the working directory, and writes its title and credit line. Returns 0,
// or the errno of the failure; the run goes on without the file then.
int openResultsFile(Output* output, int jokeMode, int targetDay, int targetWeekday);

// Replays one question's dialogue into the file from its history: the prompt
// and each answer, the rejection message between answers, the closing text
// after the last. The history is released afterwards.
void writeTranscript(Output* output, AnswerNode** history, const char* prompt,
                     const char* rejectionMessage, const char* closingText);

// Puts the complete file in place under its name, replacing any earlier one.
// Returns 0, or the errno of the first failed write, of the close or of the
// move, and then leaves the name as it was. 0 also when the file was never
// created, whose failure was reported then.
int closeResultsFile(Output* output);

// Removes the unfinished file of a run that ends early; an earlier file of
// its name stays as it was.
void discardResultsFile(Output* output);
