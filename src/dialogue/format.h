#pragma once

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

// The program's own printf, for the conversions its texts use and no others,
// each written as the C library's printf writes it (N is a width of 1 to 32):
//
//   %s                a text
//   %d   %Nd   %0Nd   an int, at least N wide, padded with spaces or zeros
//   %lld %Nlld %0Nlld a long long, the same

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
};

// Reads the conversion whose % is at *at, one of the forms above, and moves
// *at to its last character. False for any other.
constexpr bool readConversion(const char* format, std::size_t* at, Conversion* conversion)
{
    std::size_t next = *at + 1;
    if (format[next] == 's') {
        *conversion = {ConversionKind::text, false, 0};
        *at = next;
        return true;
    }
    bool zeros = format[next] == '0';
    next += zeros ? 1 : 0;
    int width = 0;
    for (; format[next] >= '0' && format[next] <= '9' && width <= maxWidth; ++next)
        width = width * 10 + (format[next] - '0');
    bool longLong = format[next] == 'l' && format[next + 1] == 'l';
    next += longLong ? 2 : 0;
    if (format[next] != 'd' || width > maxWidth || (zeros && width == 0))
        return false;
    *conversion = {longLong ? ConversionKind::longInteger : ConversionKind::integer, zeros,
                   static_cast<unsigned char>(width)};
    *at = next;
    return true;
}

constexpr ParsedFormat parseFormat(const char* format)
{
    ParsedFormat parsed{};
    std::size_t start = 0;
    for (std::size_t at = 0;; ++at) {
        if (format[at] != '%' && format[at] != '\0')
            continue;
        parsed.literalStart[parsed.count] = start;
        parsed.literalEnd[parsed.count] = at;
        if (format[at] == '\0')
            return parsed;
        if (parsed.count == maxConversions || !readConversion(format, &at, &parsed.conversions[parsed.count]))
            return {-1, {}, {}, {}};
        ++parsed.count;
        start = at + 1;
    }
}

constexpr bool isKnownFormat(const char* format)
{
    return parseFormat(format).count >= 0;
}

// Named only where a text holds a conversion the formatter does not write:
// not being constexpr, it stops the build of the text in checkedFormat.
void conversionTheFormatterDoesNotWrite();

// The text as it is, checked as a format when the program is built; the
// compilers' printf checks see through it to the text.
[[gnu::format_arg(1)]] consteval const char* checkedFormat(const char* text)
{
    if (!isKnownFormat(text))
        conversionTheFormatterDoesNotWrite();
    return text;
}

// The parsed format. A conversion the program does not write stops the
// program rather than print something else.
ParsedFormat parseKnownFormat(const char* format);

// A number's room: a field as wide as the widest padding, and after it the
// 20 characters of the longest long long.
inline constexpr std::size_t numberRoom = maxWidth + 20;

// Writes the number as printf does for the conversion into room, and returns
// it. The digits go after the field, which is filled with the padding first,
// so that the padded number is what ends with the digits.
template <typename Number>
std::string_view writeNumber(char (&room)[numberRoom], Number value, Conversion conversion)
{
    bool zeros = conversion.zeroPadded;
    if (conversion.width != 0)
        std::fill_n(room, maxWidth, zeros ? '0' : ' ');
    char* digits = room + maxWidth;
    // Most numbers are not negative, and to_chars asks less of an unsigned one.
    auto magnitude = static_cast<std::make_unsigned_t<Number>>(value);
    char* end = value >= 0 ? std::to_chars(digits, room + numberRoom, magnitude).ptr
                           : std::to_chars(digits, room + numberRoom, value).ptr;
    char* start = std::min(digits, end - std::min<int>(conversion.width, maxWidth));
    // Zeros go after the sign.
    if (zeros && value < 0 && start != digits) {
        *start = '-';
        *digits = '0';
    }
    return {start, end};
}

// The whole text as std::vsnprintf writes it, in *text.
void formatText(std::string* text, const char* format, std::va_list arguments);
