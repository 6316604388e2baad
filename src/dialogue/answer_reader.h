#pragma once

#include <cstdio>

// Standard input as the questions read it.
struct AnswerInput {
    std::FILE* stream;
    bool started; // false until the first answer is read: only there may a byte order mark stand
};

enum class AnswerStatus {
    number,      // value holds the answer
    notNumber,   // no decimal integer stood there; the rest of its line is dropped
    endOfInput,
    readError,   // error holds the errno
};

struct Answer {
    AnswerStatus status;
    int value;
    int error;
};

// Reads one answer as "%d" would: white space (blank lines too) is skipped, then
// an optional sign and decimal digits; the first character after them stays
// unread, so several answers may share a line. A number beyond the int range
// is read whole and clamped to the nearest int. A UTF-8 byte order mark at the
// very start of the input, as Windows editors write one, is skipped.
Answer readAnswer(AnswerInput* input);
