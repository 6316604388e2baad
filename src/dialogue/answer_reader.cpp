#include "dialogue/answer_reader.h"

#include "platform/streams.h"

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
// again waits for new input instead of reading the same text forever. A lone
// CR ends a line too, as old Macintosh files have it.
void discardLine(std::FILE* input, int c)
{
    while (c != '\n' && c != '\r' && c != EOF)
        c = readByte(input);
}

// After the first byte of a byte order mark: whether the rest of it follows.
// A byte that breaks it off is left in *c.
bool restOfByteOrderMark(std::FILE* input, int* c)
{
    *c = readByte(input);
    if (*c != 0xBB)
        return false;
    *c = readByte(input);
    return *c == 0xBF;
}

} // namespace

Answer readAnswer(AnswerInput* input)
{
    std::FILE* stream = input->stream;
    int c = readByte(stream);
    if (!input->started) {
        input->started = true;
        if (c == 0xEF) {
            // A mark broken off is no number, whatever follows it on its line.
            if (!restOfByteOrderMark(stream, &c)) {
                discardLine(stream, c);
                return {AnswerStatus::notNumber, 0, 0};
            }
            c = readByte(stream);
        }
    }
    while (isSpace(c))
        c = readByte(stream);
    if (c == EOF) {
        if (std::ferror(stream) != 0)
            return {AnswerStatus::readError, 0, lastReadError()};
        return {AnswerStatus::endOfInput, 0, 0};
    }

    bool negative = c == '-';
    if (c == '-' || c == '+')
        c = readByte(stream);
    if (!isDigit(c)) {
        discardLine(stream, c);
        return {AnswerStatus::notNumber, 0, 0};
    }

    // Accumulate towards the sign so that INT_MIN itself is representable.
    long long magnitude = 0;
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    for (; isDigit(c); c = readByte(stream))
        magnitude = std::min(magnitude * 10 + (c - '0'), limit);
    if (c != EOF)
        std::ungetc(c, stream);
    return {AnswerStatus::number, static_cast<int>(negative ? -magnitude : magnitude), 0};
}
