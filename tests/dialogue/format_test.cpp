#include "dialogue/format.h"
#include "dialogue/output.h"
#include "dialogue/texts.h"
#include "support/dialogue_harness.h"
#include "support/iconv_reference.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// What the C library's printf writes.
std::string printfText(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list again;
    va_copy(again, arguments);
    int size = std::vsnprintf(nullptr, 0, format, arguments); // NOLINT(clang-analyzer-valist.Uninitialized)
    std::string text(static_cast<std::size_t>(size), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    va_end(arguments);
    return text;
}

std::string formatted(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::string text = "left over";
    formatText(&text, format, arguments);
    va_end(arguments);
    return text;
}

// A text's arguments are all of one kind; printf and the formatter both leave
// the ones past its last conversion unread.
enum class Kind { integers, longIntegers, texts };

Kind kindOf(const char* text)
{
    if (std::strstr(text, "%s") != nullptr)
        return Kind::texts;
    return std::strstr(text, "%lld") != nullptr ? Kind::longIntegers : Kind::integers;
}

// Edges: zero, negative answers, the extremes, numbers wider than their
// field, and the 64-bit discrepancy of a clock past 2^32 milliseconds.
const std::vector<std::vector<int>> integerCases = {
    {0, 0, 0, 0, 0, 0, 0},
    {-1, -5, -12, -999, -1, -7, -42},
    {INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN},
    {INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX},
    {15480, 9999, 12, 31, 23, 59, 999},
    {123456, 10000, 100, 1000, 123, 60, 1000},
    {7, 1000, 1, 9, 5, 3, 7},
};
const std::vector<long long> longCases = {
    0, 1, 9, 10, 99, -1, -10, 4294967295LL, 4294967296LL, 4294967297LL * 1000, LLONG_MIN, LLONG_MAX,
};
const std::vector<std::vector<const char*>> textCases = {
    {"", "", ""},
    {"曜日検索結果.txt", "そのようなファイルやディレクトリはありません", "x"},
    {"a\nb\n", "%d %s", "\n"},
};

TEST(Format, EveryFixedTextAsPrintfWritesIt)
{
    for (const char* text : texts::all) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(isKnownFormat(text));
        switch (kindOf(text)) {
        case Kind::integers:
            for (const auto& n : integerCases)
                EXPECT_EQ(formatted(text, n[0], n[1], n[2], n[3], n[4], n[5], n[6]),
                          printfText(text, n[0], n[1], n[2], n[3], n[4], n[5], n[6]));
            break;
        case Kind::longIntegers:
            for (long long n : longCases)
                EXPECT_EQ(formatted(text, n), printfText(text, n)) << n;
            break;
        case Kind::texts:
            for (const auto& s : textCases)
                EXPECT_EQ(formatted(text, s[0], s[1], s[2]), printfText(text, s[0], s[1], s[2]));
            break;
        }
    }
}

// The formats written in the code itself, besides texts.h.
TEST(Format, MixedConversionsAsPrintfWritesThem)
{
    for (const auto& n : integerCases) {
        EXPECT_EQ(formatted("%s%d\n%s", "＞ ", n[0], "\n"), printfText("%s%d\n%s", "＞ ", n[0], "\n"));
        EXPECT_EQ(formatted("%d\n", n[1]), printfText("%d\n", n[1]));
        EXPECT_EQ(formatted("%03d%5d%02d", n[2], n[3], n[4]), printfText("%03d%5d%02d", n[2], n[3], n[4]));
    }
    EXPECT_EQ(formatted("%2lld%d", LLONG_MIN, INT_MIN), printfText("%2lld%d", LLONG_MIN, INT_MIN));
    EXPECT_EQ(formatted("%032d|%32lld", INT_MIN, LLONG_MIN), printfText("%032d|%32lld", INT_MIN, LLONG_MIN));
    EXPECT_EQ(formatted("\n\n"), "\n\n");
    EXPECT_EQ(formatted(""), "");
}

// Nothing the formatter would write otherwise than printf gets through.
TEST(Format, ConversionsItDoesNotWriteAreRefused)
{
    const char* refused[] = {"%x",    "%u",   "%c",   "%f",   "%ld", "%lu",  "%lls", "%5s",  "%05s",
                             "%-5d",  "%+d",  "% d",  "%.3d", "%*d", "%0d",  "%%",   "%",    "abc%",
                             "%33d",  "%100d", "%d%d%d%d%d%d%d%d%d"};
    for (const char* format : refused)
        EXPECT_FALSE(isKnownFormat(format)) << format;
    const char* known[] = {"%d", "%2d", "%5d", "%02d", "%03d", "%s", "%2lld", "%32d", "%d%d%d%d%d%d%d%d"};
    for (const char* format : known)
        EXPECT_TRUE(isKnownFormat(format)) << format;
}

TEST(FormatDeathTest, UnknownConversionStopsTheProgram)
{
    EXPECT_DEATH(formatted("%x", 1), "");
}

// A temporary file at a descriptor, removed when the test ends.
struct TemporaryFile {
    std::FILE* file = std::tmpfile();
    ~TemporaryFile() { std::fclose(file); }
    int descriptor() const { return fileno(file); }
};

// Both channels and standard error, each a temporary file, in blocks of 64
// bytes; ready() tells whether the files could be made.
struct TemporaryChannels {
    TemporaryFile console;
    TemporaryFile file;
    TemporaryFile errors;
    Output output{};

    explicit TemporaryChannels(TextEncoding encoding)
    {
        if (!ready())
            return;
        output = consoleOutput(console.descriptor(), errors.descriptor(), encoding, 64);
        output.file.descriptor = file.descriptor();
    }
    bool ready() const { return console.file != nullptr && file.file != nullptr && errors.file != nullptr; }
};

// Pieces of every length at which a copy into a block changes its way, as
// literals and as padded numbers, besides the fixed texts: a literal that CR
// LF makes longer in the file, no number at all, and nothing.
const char* const edgeFormats[] = {
    "a%da",      "ab%2dab",     "abc%3d",     "abcd%4dabcd",        "abcdefg%7d",           "abcdefgh%8d",
    "%16d|%017d", "abcdefghijklmnop%d", "abcdefghijklmnopq%d", "abcdefghijklmno\n%d", "年%d月%2d", "\n",
    "",
};

// The channels' path, the texts converted once and the numbers pasted in:
// what printf writes, in the console's encoding and in the file's code page
// 932 with CR LF, however often a text comes and whichever came before,
// written to both channels at once or to each on its own.
TEST(Format, ChannelsWriteWhatPrintfWritesInTheirEncodings)
{
    std::vector<const char*> formats(std::begin(texts::all), std::end(texts::all));
    formats.insert(formats.end(), std::begin(edgeFormats), std::end(edgeFormats));
    for (TextEncoding encoding : {TextEncoding::utf8, TextEncoding::cp932}) {
        TemporaryChannels channels(encoding);
        ASSERT_TRUE(channels.ready());
        Output& output = channels.output;
        std::string expected;
        for (int round = 0; round < 3; ++round) {
            auto write = [&output, &expected, round](const char* text, auto... arguments) {
                if (round < 2) {
                    printBoth(&output, text, arguments...);
                } else {
                    printConsole(&output, text, arguments...);
                    printFile(&output, text, arguments...);
                }
                expected += printfText(text, arguments...);
            };
            for (const char* text : formats) {
                switch (kindOf(text)) {
                case Kind::integers:
                    for (const auto& n : integerCases)
                        write(text, n[0], n[1], n[2], n[3], n[4], n[5], n[6]);
                    break;
                case Kind::longIntegers:
                    for (long long n : longCases)
                        write(text, n);
                    break;
                case Kind::texts:
                    write(text, "曜日", "a\nb", "");
                    break;
                }
            }
        }
        flushConsole(&output);
        flushChannel(&output.file);
        EXPECT_EQ(descriptorText(channels.console.descriptor()),
                  encoding == TextEncoding::utf8 ? expected : iconvCp932(expected));
        EXPECT_EQ(descriptorText(channels.file.descriptor()), asResultsFileBytes(expected));
        EXPECT_EQ(output.console.error, 0);
        EXPECT_EQ(output.file.error, 0);
    }
}

// A text argument longer than the room a text of numbers takes, in both
// channels at once, with numbers after it.
TEST(Format, LongTextArgumentComesOutWhole)
{
    TemporaryChannels channels(TextEncoding::utf8);
    ASSERT_TRUE(channels.ready());
    Output& output = channels.output;
    std::string longText;
    for (int i = 0; i < 200; ++i)
        longText += "曜日\n";
    printBoth(&output, "%s%d年%s%d\n", longText.c_str(), 2024, longText.c_str(), -7);
    flushConsole(&output);
    flushChannel(&output.file);
    std::string expected = printfText("%s%d年%s%d\n", longText.c_str(), 2024, longText.c_str(), -7);
    EXPECT_EQ(descriptorText(channels.console.descriptor()), expected);
    EXPECT_EQ(descriptorText(channels.file.descriptor()), asResultsFileBytes(expected));
}

// A text argument the channel's encoding cannot hold: as when the block was
// converted whole, that block goes nowhere, the channel reports EILSEQ and
// writes nothing more; what went out before stays.
TEST(Format, TextArgumentOutsideTheEncodingStopsTheChannel)
{
    TemporaryFile console;
    TemporaryFile errors;
    ASSERT_NE(console.file, nullptr);
    ASSERT_NE(errors.file, nullptr);
    Output output = consoleOutput(console.descriptor(), errors.descriptor(), TextEncoding::cp932);
    printConsole(&output, "%s", texts::dayPrompt);
    flushConsole(&output);
    printConsole(&output, texts::hitLine, 1, 2000, 10, 13);
    printConsole(&output, texts::cannotRead, "\xF0\x9F\x98\x80");
    printConsole(&output, texts::hitLine, 2, 2001, 4, 13);
    flushConsole(&output);
    printConsole(&output, texts::hitLine, 3, 2002, 9, 13);
    flushConsole(&output);
    EXPECT_EQ(output.console.error, EILSEQ);
    EXPECT_EQ(descriptorText(console.descriptor()), iconvCp932(texts::dayPrompt));
}

} // namespace
