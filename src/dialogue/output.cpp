#include "dialogue/output.h"

#include "dialogue/block.h"
#include "dialogue/general_text.h"
#include "dialogue/texts.h"
#include "platform/streams.h"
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
