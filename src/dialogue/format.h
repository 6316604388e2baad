#pragma once

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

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
};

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
        Conversion conversion{ConversionKind::integer, format[at + 1] == '0', 0};
        at += conversion.zeroPadded ? 2 : 1;
        int width = 0;
        for (; format[at] >= '0' && format[at] <= '9' && width <= maxWidth; ++at)
            width = width * 10 + (format[at] - '0');
        conversion.width = static_cast<unsigned char>(width);
        if (format[at] == 'l' && format[at + 1] == 'l') {
            conversion.kind = ConversionKind::longInteger;
            at += 2;
        }
        bool plain = conversion.kind == ConversionKind::integer && !conversion.zeroPadded && width == 0;
        bool text = format[at] == 's' && plain;
        bool number = format[at] == 'd' && (width != 0 || !conversion.zeroPadded);
        if ((!text && !number) || width > maxWidth || parsed.count == maxConversions)
            return {-1, {}, {}, {}};
        if (text)
            conversion.kind = ConversionKind::text;
        parsed.conversions[parsed.count++] = conversion;
        start = at + 1;
    }
}

constexpr bool isKnownFormat(const char* format)
{
    return parseFormat(format).count >= 0;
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
