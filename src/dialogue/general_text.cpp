#include "dialogue/general_text.h"

#include "dialogue/block.h"

#include <cstring>
#include <string_view>

namespace {

// Copies bytes that can be read a copy step past their end into room for them.
char* copyPiece(char* out, const char* bytes, std::size_t size)
{
    if (size <= copyStep)
        std::memcpy(out, bytes, copyStep);
    else
        std::memcpy(out, bytes, size);
    return out + size;
}

// UTF-8 text with each line feed as CR LF where the channel wants it. A line
// feed is one byte in every encoding the program writes, and never part of a
// longer character.
void addLines(Channel* channel, std::string_view text)
{
    for (std::size_t end; channel->crLf && (end = text.find('\n')) != std::string_view::npos;) {
        char* out = roomFor(channel, end + 2);
        std::memcpy(out, text.data(), end);
        out[end] = '\r';
        out[end + 1] = '\n';
        channel->filled += end + 2;
        text.remove_prefix(end + 1);
    }
    char* out = roomFor(channel, text.size());
    std::memcpy(out, text.data(), text.size());
    channel->filled += text.size();
}

// A text argument, converted into the channel's encoding as it comes.
// Returns 0, or the errno of a failed conversion.
int addText(Channel* channel, std::string_view utf8)
{
    if (channel->encoding == TextEncoding::utf8) {
        addLines(channel, utf8);
        return 0;
    }
    if (int error = convertText(utf8, channel->encoding, &channel->converted))
        return error;
    addLines(channel, channel->converted);
    return 0;
}

// The text's last byte in UTF-8, or 0 when it is empty.
char lastByte(const PreparedFormat& text, const FormattedArguments& arguments)
{
    for (int i = text.parsed.count;; --i) {
        if (text.parsed.literalEnd[i] != text.parsed.literalStart[i])
            return text.format[text.parsed.literalEnd[i] - 1];
        if (i == 0)
            return '\0';
        if (!arguments.pieces[i - 1].empty())
            return arguments.pieces[i - 1].back();
    }
}

} // namespace

void printGeneral(Channel* console, Channel* file, const PreparedFormat& text, FormattedArguments* arguments,
                  std::va_list list)
{
    Channel* const channels[] = {console, file};
    const ParsedFormat& parsed = text.parsed;
    readArguments(parsed, list, arguments);
    std::size_t size = parsed.literalLength + arguments->length;
    std::size_t lineFeeds = parsed.literalLineFeeds + arguments->lineFeeds;
    char last = lastByte(text, *arguments);
    for (int c = 0; c < 2; ++c) {
        Channel* channel = channels[c];
        if (channel == nullptr)
            continue;
        const PreparedText& prepared = text.channels[c];
        std::size_t start = channel->filled;
        int failed = 0;
        std::size_t literal = 0;
        for (int i = 0;; ++i) {
            std::size_t length = prepared.literalEnd[i] - literal;
            copyPiece(roomFor(channel, length), prepared.bytes.data() + literal, length);
            channel->filled += length;
            literal = prepared.literalEnd[i];
            if (i == parsed.count)
                break;
            std::string_view piece = arguments->pieces[i];
            if (parsed.conversions[i].kind != ConversionKind::text) {
                copyPiece(roomFor(channel, piece.size()), piece.data(), piece.size());
                channel->filled += piece.size();
            } else if (int error = addText(channel, piece); error != 0 && failed == 0) {
                failed = error;
            }
        }
        if (last != '\0')
            channel->lineOpen = last != '\n';
        place(channel, start, channel->crLf ? 2 * size : size, channel->crLf ? size + lineFeeds : size,
              prepared.error != 0 ? prepared.error : failed);
    }
}
