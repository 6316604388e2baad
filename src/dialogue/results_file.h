#pragma once

#include "dialogue/answer_history.h"
#include "dialogue/output.h"

// Creates the results file in the working directory, named by the search's
// mode, replacing any earlier one, and writes its title and credit line.
// Returns 0, or the errno of the failure; the run goes on without the file then.
int openResultsFile(Output* output, int jokeMode, int targetDay, int targetWeekday);

// Replays one question's dialogue into the file from its history: the prompt
// and each answer, the rejection message between answers, the closing text
// after the last. The history is released afterwards.
void writeTranscript(Output* output, AnswerNode** history, const char* prompt,
                     const char* rejectionMessage, const char* closingText);

// Closes the file. Returns 0, or the errno of the first failed write or of the
// close; 0 also when the file was never created, whose failure was reported then.
int closeResultsFile(Output* output);
