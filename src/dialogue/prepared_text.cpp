/*
 * Makes a format ready for both channels on its first use and finds it again afterwards. A miss
 * converts the literals for each channel, checks whether the text can go the direct way, and if so
 * lays it out in fixed-size pieces. Entries are never removed, and last follows each lookup, hit
 * or miss.
 */
#include "dialogue/prepared_text.h"

#include <algorithm>
#include <cstring>

namespace {

PreparedText prepareText(const char* format, const ParsedFormat& parsed, ChannelForm form)
{
    PreparedText text{};
    std::string converted;
    for (int i = 0; i <= parsed.count; ++i) {
        std::string_view literal(format + parsed.literalStart[i], parsed.literalEnd[i] - parsed.literalStart[i]);
        int error = convertText(literal, form.encoding, &converted);
        if (error != 0 && text.error == 0)
            text.error = error;
        // Single bytes are enough to look at: no second byte of a code page 932 character equals a
        // line feed.
        for (char c : converted) {
            if (c == '\n' && form.crLf)
                text.bytes += '\r';
            text.bytes += c;
        }
        // Taken after the CRs are in, so it counts converted bytes, not the format's own.
        text.literalEnd[i] = text.bytes.size();
    }
    text.bytes.append(copyStep, '\0');
    text.lineFeedsAdded = form.crLf ? parsed.literalLineFeeds : 0;
    return text;
}

// Numbers of type int, no wider than a copy step, fit one: such a number
// never has more than 11 bytes.
bool fitsCopySteps(const ParsedFormat& parsed, const PreparedText (&texts)[2])
{
    for (int i = 0; i < parsed.count; ++i)
        if (parsed.conversions[i].kind != ConversionKind::integer || parsed.conversions[i].width > copyStep)
            return false;
    // Both channels must fit: 15 ASCII letters and a line feed are 16 bytes, but 17 with CR LF,
    // which rules the text out for both.
    for (const PreparedText& text : texts)
        for (int i = 0; i <= parsed.count; ++i)
            if (text.literalEnd[i] - (i == 0 ? 0 : text.literalEnd[i - 1]) > copyStep)
                return false;
    return true;
}

// Each literal in a copy step of its own, beside the number after it, so
// that the line's pass reads them in turn without looking up where they start.
void setPieces(PreparedFormat* prepared)
{
    // Relies on fitsCopySteps having passed: a longer literal would overrun its 16 bytes here.
    const ParsedFormat& parsed = prepared->parsed;
    for (int c = 0; c < 2; ++c) {
        PreparedText& text = prepared->channels[c];
        std::size_t start = 0;
        for (int i = 0; i <= parsed.count; ++i) {
            std::size_t size = text.literalEnd[i] - start;
            std::memcpy(prepared->pieces[i].literals[c], text.bytes.data() + start, size);
            prepared->pieces[i].literalSizes[c] = static_cast<unsigned char>(size);
            start = text.literalEnd[i];
        }
    }
    for (int i = 0; i < parsed.count; ++i) {
        DirectPiece& piece = prepared->pieces[i];
        piece.width = parsed.conversions[i].width;
        piece.zeroPadded = parsed.conversions[i].zeroPadded;
        std::memset(piece.padding, piece.zeroPadded ? '0' : ' ', copyStep);
    }
}

PreparedFormat prepare(const char* format, const ChannelForm (&forms)[2])
{
    PreparedFormat prepared{};
    prepared.format = format;
    prepared.parsed = parseKnownFormat(format);
    const ParsedFormat& parsed = prepared.parsed;
    for (int c = 0; c < 2; ++c)
        prepared.channels[c] = prepareText(format, parsed, forms[c]);
    bool empty = parsed.count == 0 && parsed.lastByte == '\0';
    bool converted = prepared.channels[0].error == 0 && prepared.channels[1].error == 0;
    prepared.direct = !parsed.hasText && !empty && converted && fitsCopySteps(parsed, prepared.channels);
    // The pieces stay zeroed and lineOpen false for such a text.
    if (!prepared.direct)
        return prepared;
    setPieces(&prepared);
    // A number is never empty, and never ends a line.
    prepared.lineOpen = parsed.lastByte != '\n';
    return prepared;
}

} // namespace

const PreparedFormat& findPrepared(PreparedFormats* prepared, const char* format, const ChannelForm (&forms)[2])
{
    std::vector<PreparedFormat>& formats = prepared->formats;
    // Addresses are compared, not characters: equal texts at two addresses get an entry each, and
    // a format must outlive its entry unchanged. The forms count only on a miss.
    auto found = std::find_if(formats.begin(), formats.end(),
                              [format](const PreparedFormat& text) { return text.format == format; });
    if (found == formats.end()) {
        // Growing the vector may move its entries, ending earlier references, so found and last
        // are set after it.
        formats.push_back(prepare(format, forms));
        found = formats.end() - 1;
    }
    prepared->last = &*found;
    return *found;
}
