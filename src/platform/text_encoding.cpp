#include "platform/text_encoding.h"

#include <algorithm>
#include <cctype>

namespace {

bool sameName(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
    });
}

} // namespace

TextEncoding encodingOfCodeset(std::string_view codeset)
{
    for (std::string_view shiftJis : {"SHIFT_JIS", "SJIS", "CP932", "WINDOWS-31J"})
        if (sameName(codeset, shiftJis))
            return TextEncoding::cp932;
    return TextEncoding::utf8;
}
