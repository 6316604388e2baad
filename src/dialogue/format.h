#pragma once

#include <charconv>
#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

// The program's own printf, for the conversions its texts use and no others:
// %d and %lld with an optional 0 flag and width, and a plain %s. Each writes
// what the C library's printf writes for it.

enum class ConversionKind : unsigned char { integer, longInteger, text };

struct Conversion {
    ConversionKind kind;
    bool zeroPadded;
    unsigned char width;
};

inline constexpr int maxConversions = 8;
inline constexpr int maxWidth = 32;

// A format split at its conversions: literal i comes before conversion i, and
// the last literal after them all.
struct ParsedFormat {
    int count; // conversions, or -1 when the format holds one the program does not write
    Conversion conversions[maxConversions];
    std::size_t literalStart[maxConversions + 1];
    std::size_t literalEnd[maxConversions + 1];
    std::size_t literalLength;    // of all the literals together
    std::size_t literalLineFeeds; // among them
    bool hasText;                 // a %s among the conversions
    char lastByte;                // of the last literal, or 0 when it is empty
};

constexpr ParsedFormat parseFormat(const char* format)
{
    ParsedFormat parsed{};
    std::size_t at = 0;
    std::size_t start = 0;
    auto unknown = [&parsed] {
        parsed.count = -1;
        return parsed;
    };
    for (;; ++at) {
        char c = format[at];
        if (c == '\n')
            ++parsed.literalLineFeeds;
        if (c != '%' && c != '\0')
            continue;
        parsed.literalStart[parsed.count] = start;
        parsed.literalEnd[parsed.count] = at;
        parsed.literalLength += at - start;
        if (c == '\0') {
            parsed.lastByte = at != start ? format[at - 1] : '\0';
            return parsed;
        }
        if (parsed.count == maxConversions)
            return unknown();
        Conversion conversion{ConversionKind::integer, false, 0};
        ++at;
        if (format[at] == '0') {
            conversion.zeroPadded = true;
            ++at;
        }
        int width = 0;
        for (; format[at] >= '0' && format[at] <= '9'; ++at) {
            width = width * 10 + (format[at] - '0');
            if (width > maxWidth)
                return unknown();
        }
        conversion.width = static_cast<unsigned char>(width);
        if (format[at] == 'l' && format[at + 1] == 'l') {
            conversion.kind = ConversionKind::longInteger;
            at += 2;
        }
        if (format[at] == 's' && conversion.kind == ConversionKind::integer && !conversion.zeroPadded && width == 0) {
            conversion.kind = ConversionKind::text;
            parsed.hasText = true;
        }
        else if (format[at] != 'd' || (conversion.zeroPadded && width == 0))
            return unknown();
        parsed.conversions[parsed.count++] = conversion;
        start = at + 1;
    }
}

constexpr bool isKnownFormat(const char* format)
{
    return parseFormat(format).count >= 0;
}

// The room a number needs where it is written, for its padding and digits
// and for copying them in whole steps.
inline constexpr std::size_t numberRoom = maxWidth + 24;

// Writes a number as printf does for the conversion and returns its end:
// spaces before the sign, zeros after it. Room for numberRoom bytes is needed.
// Made part of each caller: the search calls it four times a line.
template <typename Number>
[[gnu::always_inline]] inline char* writeNumber(char* out, Number value, const Conversion& conversion)
{
    char* end = std::to_chars(out, out + numberRoom, value).ptr;
    auto length = static_cast<std::size_t>(end - out);
    if (length >= conversion.width)
        return end;
    std::size_t padding = conversion.width - length;
    std::size_t sign = conversion.zeroPadded && value < 0 ? 1 : 0;
    // Whole buffers rather than exact lengths: the compiler makes a few moves of them.
    char digits[numberRoom - maxWidth];
    std::memcpy(digits, out, sizeof digits);
    std::memset(out, conversion.zeroPadded ? '0' : ' ', maxWidth);
    std::memcpy(out + sign + padding, digits + sign, sizeof digits - 1);
    if (sign != 0)
        out[0] = '-';
    return out + conversion.width;
}

// The arguments of one text with a text among them, read once, ready to go
// into any encoding: a number's digits and padding are the same bytes in each.
struct FormattedArguments {
    std::string_view pieces[maxConversions]; // a number's point into numbers
    std::size_t length;    // of all the pieces together
    std::size_t lineFeeds; // among the texts
    char numbers[maxConversions][numberRoom];
};

// Reads the format's arguments. The texts are not copied: they stay valid
// while the caller's arguments do.
void readArguments(const ParsedFormat& format, std::va_list arguments, FormattedArguments* formatted);

// The whole text as std::vsnprintf writes it. A format with a conversion the
// program does not write stops the program rather than print something else.
void formatText(std::string* text, const char* format, std::va_list arguments);

// The parsed format, stopping the program the same way for a conversion it
// does not know.
ParsedFormat parseKnownFormat(const char* format);
