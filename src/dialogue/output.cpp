#include "dialogue/output.h"

#include "dialogue/texts.h"
#include "platform/streams.h"
#include "platform/system_message.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string_view>

namespace {

bool isOpen(const Channel& channel)
{
    return channel.descriptor != -1 && channel.error == 0;
}

// UTF-8 text in the channel's encoding and line ends, in *bytes. Returns 0,
// or the errno of a failed conversion. A line feed is one byte in every
// encoding the program writes, and never part of a longer character.
int inChannelForm(std::string_view utf8, const Channel& channel, std::string* bytes)
{
    bytes->clear();
    std::string converted;
    if (int error = convertText(utf8, channel.encoding, &converted))
        return error;
    for (char c : converted) {
        if (c == '\n' && channel.crLf)
            bytes->push_back('\r');
        bytes->push_back(c);
    }
    return 0;
}

// The text's literals converted for both channels, as it is first used.
PreparedText prepare(const Output& output, const char* format)
{
    PreparedText text{format, parseKnownFormat(format), {}};
    const Channel* channels[] = {&output.console, &output.file};
    std::string piece;
    for (int c = 0; c < 2; ++c) {
        Literals& literals = text.channels[c];
        for (int i = 0; i <= text.parsed.count; ++i) {
            std::size_t start = text.parsed.literalStart[i];
            std::string_view literal(format + start, text.parsed.literalEnd[i] - start);
            int error = inChannelForm(literal, *channels[c], &piece);
            if (error != 0 && literals.error == 0)
                literals.error = error;
            literals.bytes += piece;
            literals.sizes[i] = piece.size();
        }
    }
    return text;
}

// The text made ready for the channels, known by its bytes; the last one
// made is asked first, as most texts come again at once.
const PreparedText& preparedText(Output* output, const char* format)
{
    std::vector<PreparedText>& prepared = output->prepared;
    auto isFormat = [format](const PreparedText& text) { return std::strcmp(text.format.c_str(), format) == 0; };
    if (!prepared.empty() && isFormat(prepared.back()))
        return prepared.back();
    auto found = std::find_if(prepared.begin(), prepared.end(), isFormat);
    if (found != prepared.end())
        return *found;
    prepared.push_back(prepare(*output, format));
    return prepared.back();
}

// Nothing more goes out on the channel, what waits included.
void stop(Channel* channel, int error)
{
    channel->error = error;
    channel->waiting = 0;
}

// Room for size more bytes at the end of what waits, which a text under way
// has taken up to at; the block grows for a text that takes it past its size,
// and then stays that large.
char* room(Channel* channel, char* at, std::size_t size)
{
    std::size_t used = at - channel->block.data();
    if (used + size > channel->block.size())
        channel->block.resize(used + size);
    return channel->block.data() + used;
}

// Copies a piece of a few bytes without a call of memcpy: two copies of a
// fixed size that overlap in the middle cover every length from that size to
// twice it, and neither reaches past the piece.
inline char* copyPiece(char* out, const char* piece, std::size_t size)
{
    if (size >= 4) {
        if (size > 16) {
            std::memcpy(out, piece, size);
        } else if (size >= 8) {
            std::memcpy(out, piece, 8);
            std::memcpy(out + size - 8, piece + size - 8, 8);
        } else {
            std::memcpy(out, piece, 4);
            std::memcpy(out + size - 4, piece + size - 4, 4);
        }
    } else if (size >= 2) {
        std::memcpy(out, piece, 2);
        std::memcpy(out + size - 2, piece + size - 2, 2);
    } else if (size == 1) {
        *out = *piece;
    }
    return out + size;
}

// A text argument in the channel's form at out, where the text has come to,
// with room after it for the most the rest of the text can take. Returns the
// end, or null when the channel's encoding cannot hold it and the channel has
// stopped.
char* putText(Channel* channel, char* out, std::string_view utf8, std::size_t rest)
{
    std::string converted;
    if (int error = inChannelForm(utf8, *channel, &converted)) {
        stop(channel, error);
        return nullptr;
    }
    return copyPiece(room(channel, out, converted.size() + rest), converted.data(), converted.size());
}

// Adds the text to the channels given, those left out null, in one pass over
// its pieces: each literal in each channel's form, each argument read once,
// a number written once and copied into both. out[c] is where channel c's
// text has come to, null once the channel is out of it.
void addText(Output* output, Channel* const (&channels)[2], const char* format, std::va_list list)
{
    const PreparedText& text = preparedText(output, format);
    const ParsedFormat& parsed = text.parsed;
    char* out[2] = {};
    const char* literal[2] = {text.channels[0].bytes.data(), text.channels[1].bytes.data()};
    // Room for the most the text can take: its literals and its numbers at
    // their widest. A text argument asks for its own.
    std::size_t most = std::max(text.channels[0].bytes.size(), text.channels[1].bytes.size()) + parsed.count * numberRoom;
    for (int c = 0; c < 2; ++c) {
        Channel* channel = channels[c];
        if (channel != nullptr && text.channels[c].error != 0)
            stop(channel, text.channels[c].error);
        else if (channel != nullptr)
            out[c] = room(channel, channel->block.data() + channel->waiting, most);
    }
    for (int i = 0;; ++i) {
        for (int c = 0; c < 2; ++c) {
            std::size_t size = text.channels[c].sizes[i];
            if (out[c] != nullptr)
                out[c] = copyPiece(out[c], literal[c], size);
            literal[c] += size;
        }
        if (i == parsed.count)
            break;
        const Conversion& conversion = parsed.conversions[i];
        if (conversion.kind == ConversionKind::text) {
            const char* utf8 = va_arg(list, const char*);
            for (int c = 0; c < 2; ++c)
                if (out[c] != nullptr)
                    out[c] = putText(channels[c], out[c], utf8, most);
            continue;
        }
        char number[numberRoom];
        std::string_view piece = conversion.kind == ConversionKind::integer
            ? writeNumber(number, va_arg(list, int), conversion)
            : writeNumber(number, va_arg(list, long long), conversion);
        for (int c = 0; c < 2; ++c)
            if (out[c] != nullptr)
                out[c] = copyPiece(out[c], piece.data(), piece.size());
    }
    for (int c = 0; c < 2; ++c) {
        Channel* channel = channels[c];
        if (out[c] == nullptr)
            continue;
        channel->waiting = static_cast<std::size_t>(out[c] - channel->block.data());
        if (channel->waiting != 0)
            channel->lineOpen = out[c][-1] != '\n';
        if (channel->waiting >= output->blockSize)
            flushChannel(channel);
    }
}

// The same to those of the channels asked for that are open.
void addToOpenChannels(Output* output, bool toConsole, bool toFile, const char* format, std::va_list list)
{
    Channel* const channels[] = {toConsole && isOpen(output->console) ? &output->console : nullptr,
                                 toFile && isOpen(output->file) ? &output->file : nullptr};
    if (channels[0] != nullptr || channels[1] != nullptr)
        addText(output, channels, format, list);
}

} // namespace

Output consoleOutput(int console, int errors, TextEncoding consoleEncoding, std::size_t blockSize)
{
    return {{console, consoleEncoding, false, std::vector<char>(blockSize), 0, 0, false},
            {-1, TextEncoding::cp932, true, std::vector<char>(blockSize), 0, 0, false}, errors, blockSize, {}, {}};
}

void printConsole(Output* output, const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    addToOpenChannels(output, true, false, format, arguments);
    va_end(arguments);
}

void printFile(Output* output, const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    addToOpenChannels(output, false, true, format, arguments);
    va_end(arguments);
}

void printBoth(Output* output, const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    addToOpenChannels(output, true, true, format, arguments);
    va_end(arguments);
}

void printError(Output* output, const char* format, ...)
{
    flushConsole(output);
    const Channel& console = output->console;
    // At a terminal, or after 2>&1, the message would otherwise go on after a prompt.
    std::string message = console.lineOpen && sameStream(console.descriptor, output->errors) ? "\n" : "";
    std::string text;
    std::va_list arguments;
    va_start(arguments, format);
    formatText(&text, format, arguments);
    va_end(arguments);
    message += text;
    // Nowhere is left to report a failure of standard error.
    std::string converted;
    if (convertText(message, console.encoding, &converted) == 0)
        writeBytes(output->errors, converted);
}

void flushChannel(Channel* channel)
{
    if (isOpen(*channel) && channel->waiting != 0)
        channel->error = writeBytes(channel->descriptor, {channel->block.data(), channel->waiting});
    channel->waiting = 0;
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
