// Reads answers from arbitrary bytes until the input ends. Every answer must
// consume input (or the questions would repeat forever on the same text), and
// every number must be what strtoll reads from the same characters, clamped to
// the int range.
#include "dialogue/answer_reader.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "answer_reader_fuzz: %s\n", what);
        std::abort();
    }
}

int clampedNumber(const std::string& text)
{
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    std::FILE* input = fmemopen(text.data(), text.size(), "r");
    require(input != nullptr, "fmemopen failed");
    // A byte order mark at the start is read past without an answer.
    AnswerInput reader{input, false};
    long before = text.starts_with("\xef\xbb\xbf") ? 3 : 0;
    for (;;) {
        Answer answer = readAnswer(&reader);
        long after = std::ftell(input);
        if (answer.status == AnswerStatus::endOfInput) {
            require(after == static_cast<long>(size), "input ended before its last byte");
            break;
        }
        require(after > before, "an answer consumed nothing");
        if (answer.status == AnswerStatus::number)
            require(answer.value == clampedNumber(text.substr(before, after - before)), "number misread");
        before = after;
    }
    std::fclose(input);
    return 0;
}
