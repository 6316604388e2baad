/*
 * Builds a text from a printf format, split by parseKnownFormat, by appending literals and written
 * arguments in turn.
 */
#include "dialogue/format.h"

#include <cstdlib>

ParsedFormat parseKnownFormat(const char* format)
{
    ParsedFormat parsed = parseFormat(format);
    if (parsed.count < 0)
        std::abort();
    return parsed;
}

void formatText(std::string* text, const char* format, std::va_list arguments)
{
    ParsedFormat parsed = parseKnownFormat(format);
    text->clear();
    // There is one literal more than conversions: "%d-%d" has count 2 and ends after its empty
    // literal 2.
    for (int i = 0;; ++i) {
        text->append(format + parsed.literalStart[i], parsed.literalEnd[i] - parsed.literalStart[i]);
        if (i == parsed.count)
            return;
        const Conversion& conversion = parsed.conversions[i];
        char number[numberRoom];
        // The type read must match the conversion, since va_arg cannot check it.
        if (conversion.kind == ConversionKind::text)
            text->append(va_arg(arguments, const char*));
        else if (conversion.kind == ConversionKind::integer)
            text->append(writeNumber(number, va_arg(arguments, int), conversion));
        else
            text->append(writeNumber(number, va_arg(arguments, long long), conversion));
    }
}
