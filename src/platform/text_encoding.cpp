/*
 * Writes UTF-8 text to a descriptor, converted first if another encoding is asked for.
 */
#include "platform/text_encoding.h"

#include "platform/streams.h"

int writeEncoded(int descriptor, TextEncoding encoding, std::string_view utf8, std::string* converted)
{
    if (encoding == TextEncoding::utf8)
        return writeBytes(descriptor, utf8);
    // A failed conversion returns before any byte is written.
    if (int error = convertText(utf8, encoding, converted))
        return error;
    return writeBytes(descriptor, *converted);
}
