#include "platform/text_encoding_posix.h"

#include "dialogue/texts.h"
#include "support/iconv_reference.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

// The locale's own character set where it can write every text, else UTF-8.
TEST(TextEncoding, ConsoleTakesTheLocalesCharacterSetWhereItHoldsEveryText)
{
    const struct {
        const char* codeset;
        TextEncoding encoding;
    } cases[] = {
        {"UTF-8", TextEncoding::utf8},
        {"utf8", TextEncoding::utf8},
        // The Shift-JIS names all mean code page 932, whatever iconv makes of them.
        {"SHIFT_JIS", TextEncoding::cp932},
        {"Shift_JIS", TextEncoding::cp932},
        {"SJIS", TextEncoding::cp932},
        {"sjis", TextEncoding::cp932},
        {"CP932", TextEncoding::cp932},
        {"WINDOWS-31J", TextEncoding::cp932},
        {"EUC-JP", TextEncoding::locale},
        {"eucJP", TextEncoding::locale},
        // Japanese texts in ASCII (the C locale) or Latin-1: no.
        {"ANSI_X3.4-1968", TextEncoding::utf8},
        {"ISO-8859-1", TextEncoding::utf8},
        // Chinese GB 2312 has kana and most of the kanji, but not 検.
        {"GB2312", TextEncoding::utf8},
        {"", TextEncoding::utf8},
        {"NO-SUCH-CHARACTER-SET", TextEncoding::utf8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(consoleEncodingFor(c.codeset, texts::all), c.encoding) << '"' << c.codeset << '"';
}

TEST(TextEncoding, EucJpConsoleGetsEveryTextAsIconvWritesIt)
{
    ASSERT_EQ(consoleEncodingFor("EUC-JP", texts::all), TextEncoding::locale);
    std::string bytes;
    for (const char* text : texts::all) {
        EXPECT_EQ(convertText(text, TextEncoding::locale, &bytes), 0) << text;
        EXPECT_EQ(bytes, iconvTo("EUC-JP", text)) << text;
    }
    // glibc's own mapping: the wave dash of "年 ～ " from JIS X 0212.
    EXPECT_EQ(convertText("～", TextEncoding::locale, &bytes), 0);
    EXPECT_EQ(bytes, "\x8f\xa2\xb7");
}

std::string converted(const std::string& utf8, TextEncoding target)
{
    std::string bytes = "left over";
    EXPECT_EQ(convertText(utf8, target, &bytes), 0) << utf8;
    return bytes;
}

TEST(TextEncoding, CodePage932TakesTheWindowsCharacters)
{
    // The wave dash and a character whose second byte is a backslash.
    EXPECT_EQ(converted("～", TextEncoding::cp932), "\x81\x60");
    EXPECT_EQ(converted("能", TextEncoding::cp932), "\x94\x5C");
    EXPECT_EQ(converted("", TextEncoding::cp932), "");
    EXPECT_EQ(converted("a\nb", TextEncoding::cp932), "a\nb");
    EXPECT_EQ(converted("曜日\n", TextEncoding::utf8), "曜日\n");
}

TEST(TextEncoding, ConversionMakesRoomForACharacterSetLongerThanUtf8)
{
    // GB 18030 writes U+0080 in four bytes, UTF-8 in two.
    ASSERT_EQ(consoleEncodingFor("GB18030", texts::all), TextEncoding::locale);
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "\u0080";
    std::string bytes;
    EXPECT_EQ(convertText(text, TextEncoding::locale, &bytes), 0);
    EXPECT_EQ(bytes, iconvTo("GB18030", text));
}

TEST(TextEncoding, EveryFixedTextConvertsAsIconvDoes)
{
    for (const char* text : texts::all)
        EXPECT_EQ(converted(text, TextEncoding::cp932), iconvCp932(text)) << text;
}

TEST(TextEncoding, CharactersOutsideCodePage932AreRefused)
{
    std::string bytes;
    EXPECT_EQ(convertText("\xF0\x9F\x98\x80", TextEncoding::cp932, &bytes), EILSEQ); // U+1F600
    EXPECT_EQ(convertText("曜日\xF0\x9F\x98\x80検索", TextEncoding::cp932, &bytes), EILSEQ);
    // A refused text leaves the converter ready for the next one.
    EXPECT_EQ(converted("曜日", TextEncoding::cp932), iconvCp932("曜日"));
}

} // namespace
