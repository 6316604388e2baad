#pragma once

#include <cstdio>

enum class AnswerStatus {
    number,      // value holds the answer
    notNumber,   // no decimal integer stood there; the rest of its line is dropped
    endOfInput,
};

struct Answer {
    AnswerStatus status;
    int value;
};

// Reads one answer as "%d" would: white space (blank lines too) is skipped, then
// an optional sign and decimal digits; the first character after them stays
// unread, so several answers may share a line. A number beyond the int range
// is read whole and clamped to the nearest int.
Answer readAnswer(std::FILE* input);
