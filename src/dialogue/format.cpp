/*
 * Builds a text in two passes: the arguments are first turned into pieces with their total length,
 * then joined with the format's literals in a string reserved once.
 */
#include "dialogue/format.h"

#include <algorithm>
#include <cstdlib>

ParsedFormat parseKnownFormat(const char* format)
{
    ParsedFormat parsed = parseFormat(format);
    if (parsed.count < 0)
        std::abort();
    return parsed;
}

void readArguments(const ParsedFormat& format, std::va_list arguments, FormattedArguments* formatted)
{
    formatted->length = 0;
    formatted->lineFeeds = 0;
    // The conversions must be taken in order, each with its own type, because va_arg cannot go
    // back or check what was passed.
    for (int i = 0; i < format.count; ++i) {
        const Conversion& conversion = format.conversions[i];
        std::string_view piece;
        char* number = formatted->numbers[i];
        if (conversion.kind == ConversionKind::text) {
            piece = va_arg(arguments, const char*);
            formatted->lineFeeds += static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '\n'));
        } else if (conversion.kind == ConversionKind::integer) {
            // The piece points into formatted's own buffer, so it is valid only as long as that
            // object.
            piece = {number, writeNumber(number, va_arg(arguments, int), conversion)};
        } else {
            piece = {number, writeNumber(number, va_arg(arguments, long long), conversion)};
        }
        formatted->pieces[i] = piece;
        formatted->length += piece.size();
    }
}

void formatText(std::string* text, const char* format, std::va_list arguments)
{
    ParsedFormat parsed = parseKnownFormat(format);
    FormattedArguments formatted;
    readArguments(parsed, arguments, &formatted);
    text->clear();
    text->reserve(parsed.literalLength + formatted.length);
    // There is one literal more than conversions, so the loop ends after a literal: "%d-%d" with 3
    // and 4 appends "", "3", "-", "4", "" and gives "3-4".
    for (int i = 0;; ++i) {
        text->append(format + parsed.literalStart[i], parsed.literalEnd[i] - parsed.literalStart[i]);
        if (i == parsed.count)
            return;
        text->append(formatted.pieces[i]);
    }
}
