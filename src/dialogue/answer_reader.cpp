#include "dialogue/answer_reader.h"

#include <algorithm>
#include <climits>

namespace {

bool isSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

// Drops what is left of a line that held no answer, so the question asked
// again waits for new input instead of reading the same text forever.
void discardLine(std::FILE* input, int c)
{
    while (c != '\n' && c != EOF)
        c = std::getc(input);
}

} // namespace

Answer readAnswer(std::FILE* input)
{
    int c = std::getc(input);
    while (isSpace(c))
        c = std::getc(input);
    if (c == EOF)
        return {AnswerStatus::endOfInput, 0};

    bool negative = c == '-';
    if (c == '-' || c == '+')
        c = std::getc(input);
    if (!isDigit(c)) {
        discardLine(input, c);
        return {AnswerStatus::notNumber, 0};
    }

    // Accumulate towards the sign so that INT_MIN itself is representable.
    long long magnitude = 0;
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    for (; isDigit(c); c = std::getc(input))
        magnitude = std::min(magnitude * 10 + (c - '0'), limit);
    if (c != EOF)
        std::ungetc(c, input);
    return {AnswerStatus::number, static_cast<int>(negative ? -magnitude : magnitude)};
}
