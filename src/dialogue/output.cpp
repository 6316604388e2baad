#include "dialogue/output.h"

#include "dialogue/texts.h"
#include "platform/system_message.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <iterator>

// Every fixed text can be written; a format elsewhere that cannot stops the
// program the first time it is used.
static_assert(std::all_of(std::begin(texts::all), std::end(texts::all), isKnownFormat));

namespace {

// The most a direct text can take: each literal and each number in a copy
// step of its own, and a step to copy past the last. A block keeps this much
// past its size, so that the search never grows it, and a channel left out
// gets the line in a scratch area of this size, so that the line's pass
// writes to two places without asking which are wanted.
constexpr std::size_t lineRoom = (2 * maxConversions + 2) * copyStep;

bool isOpen(const Channel& channel)
{
    return channel.descriptor != -1 && channel.error == 0;
}

// Seldom needed: the block holds the longest text in UTF-8, which few
// encodings make longer.
[[gnu::cold]] void growBlock(Channel* channel, std::size_t needed)
{
    channel->block.resize(std::max(needed, 2 * channel->block.size()));
}

// Room in the block for this many more bytes, and for a copy step past them.
char* roomFor(Channel* channel, std::size_t size)
{
    std::size_t needed = channel->filled + size + copyStep;
    if (needed > channel->block.size())
        growBlock(channel, needed);
    return channel->block.data() + channel->filled;
}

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

// Sends on the block's first bytes, unless a text among them could not be converted.
void send(Channel* channel, std::size_t size)
{
    if (isOpen(*channel) && channel->used != 0) {
        std::string_view waiting(channel->block.data(), size);
        channel->error = channel->failed != 0 ? channel->failed : writeBytes(channel->descriptor, waiting);
    }
    channel->used = 0;
    channel->failed = 0;
}

// Sends on what came before the text from byte start on, and keeps the text.
[[gnu::cold]] void sendBefore(Channel* channel, std::size_t start, std::size_t room)
{
    send(channel, start);
    std::size_t length = channel->filled - start;
    std::memmove(channel->block.data(), channel->block.data() + start, length);
    channel->filled = length;
    channel->capacity = std::max(channel->capacity, room);
}

// Settles a text just written at the block's end, from byte start on: the
// block is sent on before it when it might not have fitted, and after it when
// it is full, as though it had waited in UTF-8. Room is what the text might
// take counted so, added what it does take. Twice a line of the search, so
// made part of its caller.
[[gnu::always_inline]] inline void place(Channel* channel, std::size_t start, std::size_t room, std::size_t added,
                                         int error)
{
    if (channel->used + room > channel->capacity)
        sendBefore(channel, start, room);
    if (error != 0 && channel->failed == 0)
        channel->failed = error;
    channel->used += added;
    if (channel->used >= channel->blockSize)
        flushChannel(channel);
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

// Any text, its arguments read once and added to each channel given.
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

// A direct text in one pass over its pieces: each number is written once,
// its padding before it, and each piece copied into both channels a copy
// step at a time.
[[gnu::always_inline]] inline void printDirect(Channel* const* channels, const PreparedFormat& text,
                                               std::va_list list)
{
    const ParsedFormat& parsed = text.parsed;
    char scratch[2][lineRoom];
    char* out[2];
    std::size_t start[2] = {};
    for (int c = 0; c < 2; ++c) {
        out[c] = scratch[c];
        if (channels[c] != nullptr) {
            start[c] = channels[c]->filled;
            out[c] = roomFor(channels[c], lineRoom - copyStep);
        }
    }
    std::size_t size = parsed.literalLength;
    const DirectPiece* last = text.pieces + parsed.count;
    for (const DirectPiece* piece = text.pieces;; ++piece) {
        std::memcpy(out[0], piece->literals[0], copyStep);
        out[0] += piece->literalSizes[0];
        std::memcpy(out[1], piece->literals[1], copyStep);
        out[1] += piece->literalSizes[1];
        if (piece == last)
            break;
        int value = va_arg(list, int);
        char number[2 * copyStep];
        std::memcpy(number, piece->padding, copyStep);
        char* digits = number + copyStep;
        // Most numbers are not negative, and to_chars asks less of an unsigned one.
        char* end = value >= 0 ? std::to_chars(digits, number + sizeof number, static_cast<unsigned>(value)).ptr
                               : std::to_chars(digits, number + sizeof number, value).ptr;
        std::size_t length = std::max<std::size_t>(static_cast<std::size_t>(end - digits), piece->width);
        char* padded = end - length;
        // Zeros go after the sign.
        if (value < 0 && padded != digits && piece->zeroPadded) {
            padded[0] = '-';
            digits[0] = '0';
        }
        std::memcpy(out[0], padded, copyStep);
        out[0] += length;
        std::memcpy(out[1], padded, copyStep);
        out[1] += length;
        size += length;
    }
    for (int c = 0; c < 2; ++c) {
        Channel* channel = channels[c];
        if (channel == nullptr)
            continue;
        channel->filled = static_cast<std::size_t>(out[c] - channel->block.data());
        const PreparedText& prepared = text.channels[c];
        channel->lineOpen = text.lineOpen;
        place(channel, start[c], channel->crLf ? 2 * size : size, size + prepared.lineFeedsAdded, 0);
    }
}

Channel channel(int descriptor, TextEncoding encoding, bool crLf, std::size_t blockSize)
{
    return {descriptor, encoding, crLf, 0, blockSize, blockSize, 0, std::string(blockSize + lineRoom, '\0'), 0, 0,
            {}, false};
}

// The format made ready for the output's channels.
[[gnu::cold]] const PreparedFormat& findPrepared(Output* output, const char* format)
{
    const ChannelForm forms[2] = {{output->console.encoding, output->console.crLf},
                                  {output->file.encoding, output->file.crLf}};
    return findPrepared(&output->prepared, format, forms);
}

const PreparedFormat& preparedFormat(Output* output, const char* format)
{
    const PreparedFormat* last = output->prepared.last;
    if (last != nullptr && last->format == format)
        return *last;
    return findPrepared(output, format);
}

// Adds the text to the channels asked for that are open, reading its
// arguments once.
[[gnu::always_inline]] inline void print(Output* output, bool toConsole, bool toFile, const char* format,
                                         std::va_list arguments)
{
    Channel* channels[] = {toConsole && isOpen(output->console) ? &output->console : nullptr,
                           toFile && isOpen(output->file) ? &output->file : nullptr};
    if (channels[0] == nullptr && channels[1] == nullptr)
        return;
    const PreparedFormat& text = preparedFormat(output, format);
    if (text.direct)
        printDirect(channels, text, arguments);
    else
        printGeneral(channels[0], channels[1], text, &output->arguments, arguments);
}

} // namespace

Output consoleOutput(int console, int errors, TextEncoding consoleEncoding, std::size_t blockSize)
{
    return {channel(console, consoleEncoding, false, blockSize), channel(-1, TextEncoding::cp932, true, blockSize),
            errors, {}, {}, {{}, nullptr}, {}};
}

void printConsole(Output* output, const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    print(output, true, false, format, arguments);
    va_end(arguments);
}

void printFile(Output* output, const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    print(output, false, true, format, arguments);
    va_end(arguments);
}

void printBoth(Output* output, const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    print(output, true, true, format, arguments);
    va_end(arguments);
}

void printError(Output* output, const char* format, ...)
{
    flushConsole(output);
    std::va_list arguments;
    va_start(arguments, format);
    formatText(&output->message, format, arguments);
    va_end(arguments);
    Channel* console = &output->console;
    // At a terminal, or after 2>&1, the message would otherwise go on after a prompt.
    if (console->lineOpen && sameStream(console->descriptor, output->errors))
        writeEncoded(output->errors, console->encoding, "\n", &console->converted);
    // Nowhere is left to report a failure of standard error.
    writeEncoded(output->errors, console->encoding, output->message, &console->converted);
}

void flushChannel(Channel* channel)
{
    send(channel, channel->filled);
    channel->filled = 0;
}

void dropWaiting(Channel* channel)
{
    channel->used = 0;
    channel->filled = 0;
    channel->failed = 0;
}

void flushConsole(Output* output)
{
    flushChannel(&output->console);
}

int reportConsole(Output* output, int status)
{
    flushConsole(output);
    int error = output->console.error;
    if (error == 0 || error == EPIPE)
        return status;
    printError(output, texts::cannotWriteConsole, systemMessage(error).c_str());
    return 1;
}
