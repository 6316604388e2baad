#include "dialogue/answer_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>

namespace {

struct ReaderCase {
    const char* input;
    AnswerStatus status;
    int value;
    const char* unread; // what the next read would see
};

std::string rest(std::FILE* stream)
{
    std::string text;
    for (int c = std::getc(stream); c != EOF; c = std::getc(stream))
        text += static_cast<char>(c);
    return text;
}

TEST(AnswerReader, ReadsAsPercentDDoesAndKeepsWhatFollows)
{
    const ReaderCase cases[] = {
        {"13\n", AnswerStatus::number, 13, "\n"},
        {"  \t\n\n\r\v\f 7 x", AnswerStatus::number, 7, " x"},
        {"0013\n", AnswerStatus::number, 13, "\n"},
        {"+5\n", AnswerStatus::number, 5, "\n"},
        {"-1\n", AnswerStatus::number, -1, "\n"},
        {"2 0 13 5\n", AnswerStatus::number, 2, " 0 13 5\n"},
        {"12abc\n", AnswerStatus::number, 12, "abc\n"},
        {"2010", AnswerStatus::number, 2010, ""},
        {"2147483647\n", AnswerStatus::number, INT_MAX, "\n"},
        {"-2147483648\n", AnswerStatus::number, INT_MIN, "\n"},
        {"99999999999999999999 4\n", AnswerStatus::number, INT_MAX, " 4\n"},
        {"-99999999999999999999 4\n", AnswerStatus::number, INT_MIN, " 4\n"},
        // No number: the rest of the line goes, the next line stays.
        {"abc 5\n6\n", AnswerStatus::notNumber, 0, "6\n"},
        {"\xef\xbc\x91\xef\xbc\x93\n4\n", AnswerStatus::notNumber, 0, "4\n"}, // full-width "１３"
        {"-\n4\n", AnswerStatus::notNumber, 0, "4\n"},
        {"+ 4\n5\n", AnswerStatus::notNumber, 0, "5\n"},
        {"x", AnswerStatus::notNumber, 0, ""},
        // An old Macintosh line end ends a dropped line too.
        {"abc\r5\r", AnswerStatus::notNumber, 0, "5\r"},
        {"", AnswerStatus::endOfInput, 0, ""},
        {" \n\n\t", AnswerStatus::endOfInput, 0, ""},
        // A byte order mark at the very start is skipped; broken off, it is no number.
        {"\xef\xbb\xbf" "13\n", AnswerStatus::number, 13, "\n"},
        {"\xef\xbb\xbf", AnswerStatus::endOfInput, 0, ""},
        {"\xef\xbb" "13\n4\n", AnswerStatus::notNumber, 0, "4\n"},
        {"\xef" "13\n4\n", AnswerStatus::notNumber, 0, "4\n"},
        {"\xef\n4\n", AnswerStatus::notNumber, 0, "4\n"},
        {" \xef\xbb\xbf" "13\n4\n", AnswerStatus::notNumber, 0, "4\n"},
    };
    for (const ReaderCase& c : cases) {
        std::string input = c.input;
        std::FILE* stream = input.empty() ? std::fopen("/dev/null", "r") : fmemopen(input.data(), input.size(), "r");
        ASSERT_NE(stream, nullptr);
        AnswerInput reader{stream, false};
        Answer answer = readAnswer(&reader);
        EXPECT_EQ(answer.status, c.status) << '"' << c.input << '"';
        if (c.status == AnswerStatus::number) {
            EXPECT_EQ(answer.value, c.value) << '"' << c.input << '"';
        }
        EXPECT_EQ(rest(stream), c.unread) << '"' << c.input << '"';
        std::fclose(stream);
    }
}

// A mark on a later line is part of that line's answer, which it spoils:
// after a number whose line end is left unread, and at the very first byte
// a read sees, after a line dropped for holding no number.
TEST(AnswerReader, MarkIsSkippedOnlyAtTheVeryStart)
{
    const struct {
        std::string input;
        AnswerStatus first;
    } cases[] = {
        {"0\n\xef\xbb\xbf" "13\n", AnswerStatus::number},
        {"abc\n\xef\xbb\xbf" "13\n", AnswerStatus::notNumber},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.input);
        std::FILE* stream = fmemopen(c.input.data(), c.input.size(), "r");
        ASSERT_NE(stream, nullptr);
        AnswerInput reader{stream, false};
        EXPECT_EQ(readAnswer(&reader).status, c.first);
        EXPECT_EQ(readAnswer(&reader).status, AnswerStatus::notNumber);
        EXPECT_EQ(readAnswer(&reader).status, AnswerStatus::endOfInput);
        std::fclose(stream);
    }
}

TEST(AnswerReader, ReadErrorIsNotTheEndOfInput)
{
    // Reading a directory fails with EISDIR.
    std::FILE* stream = std::fopen("/", "r");
    ASSERT_NE(stream, nullptr);
    AnswerInput reader{stream, false};
    Answer answer = readAnswer(&reader);
    EXPECT_EQ(answer.status, AnswerStatus::readError);
    EXPECT_EQ(answer.error, EISDIR);
    std::fclose(stream);
}

} // namespace
