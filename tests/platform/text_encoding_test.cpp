#include "platform/text_encoding.h"

#include "dialogue/texts.h"
#include "support/iconv_cp932.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

TEST(TextEncoding, OnlyShiftJisCodesetsSelectCodePage932)
{
    const struct {
        const char* codeset;
        TextEncoding encoding;
    } cases[] = {
        {"SHIFT_JIS", TextEncoding::cp932},   {"Shift_JIS", TextEncoding::cp932},
        {"SJIS", TextEncoding::cp932},        {"sjis", TextEncoding::cp932},
        {"CP932", TextEncoding::cp932},       {"cp932", TextEncoding::cp932},
        {"WINDOWS-31J", TextEncoding::cp932}, {"Windows-31j", TextEncoding::cp932},
        {"UTF-8", TextEncoding::utf8},        {"ANSI_X3.4-1968", TextEncoding::utf8},
        {"EUC-JP", TextEncoding::utf8},       {"", TextEncoding::utf8},
        {"CP93", TextEncoding::utf8},         {"SJIS ", TextEncoding::utf8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encodingOfCodeset(c.codeset), c.encoding) << '"' << c.codeset << '"';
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

TEST(TextEncoding, EveryFixedTextConvertsAsIconvDoes)
{
    std::vector<const char*> all = {
        texts::ordinaryTitle,    texts::friday13Title,    texts::friday18Title,   texts::creditLine,
        texts::ordinaryFileName, texts::friday13FileName, texts::friday18FileName, texts::jokePrompt,
        texts::jokeRejection,    texts::jokeClosing,      texts::dayPrompt,       texts::dayRejection,
        texts::dayClosing,       texts::weekdayPrompt,    texts::weekdayRejection, texts::weekdayClosing,
        texts::startYearPrompt,  texts::endYearPrompt,    texts::yearRejection,   texts::searchStart,
        texts::rangeStart,       texts::headerYearAndDay, texts::jokeNote,        texts::headerEnd,
        texts::hitLine,          texts::noHits,           texts::hitTotal,        texts::searchEnd,
        texts::consoleFarewell,  texts::fileFarewell,     texts::saving,          texts::inputEnded,
        texts::cannotRead,       texts::cannotCreate,     texts::cannotWrite,     texts::cannotWriteConsole,
        texts::outOfMemory,
    };
    all.insert(all.end(), std::begin(texts::weekdayNames), std::end(texts::weekdayNames));
    for (const char* text : all)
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
