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

// Copies are made this much at a time, whatever their length, where a piece
// is shorter: the compiler makes a few moves of them rather than a call.
constexpr std::size_t copyStep = 16;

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

PreparedText prepare(const Channel& channel, const char* format)
{
    PreparedText text{format, parseKnownFormat(format), {}, {}, 0};
    std::string converted;
    for (int i = 0; i <= text.parsed.count; ++i) {
        std::string_view literal(format + text.parsed.literalStart[i],
                                 text.parsed.literalEnd[i] - text.parsed.literalStart[i]);
        int error = convertText(literal, channel.encoding, &converted);
        if (error != 0 && text.error == 0)
            text.error = error;
        for (char c : converted) {
            if (c == '\n' && channel.crLf)
                text.bytes += '\r';
            text.bytes += c;
        }
        text.literalEnd[i] = text.bytes.size();
    }
    text.bytes.append(copyStep, '\0');
    return text;
}

// The channel's own form of the format, made the first time it is used there.
[[gnu::cold]] const PreparedText& findPrepared(Channel* channel, const char* format)
{
    std::vector<PreparedText>& texts = channel->prepared;
    auto found = std::find_if(texts.begin(), texts.end(),
                              [format](const PreparedText& text) { return text.format == format; });
    if (found == texts.end()) {
        texts.push_back(prepare(*channel, format));
        found = texts.end() - 1;
    }
    channel->lastPrepared = &*found;
    return *found;
}

// Most texts come again at once: the search's line.
const PreparedText& prepared(Channel* channel, const char* format)
{
    if (channel->lastPrepared != nullptr && channel->lastPrepared->format == format)
        return *channel->lastPrepared;
    return findPrepared(channel, format);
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

// Settles a text just written at the block's end, from byte start on: the
// block is sent on before it when it might not have fitted, and after it when
// it is full, as though it had waited in UTF-8. Twice a line of the search,
// so made part of its caller.
[[gnu::always_inline]] inline void place(Channel* channel, const PreparedText& text, std::size_t size,
                                         std::size_t lineFeeds, char last, std::size_t start, int failed)
{
    std::size_t room = channel->crLf ? 2 * size : size;
    if (channel->used + room > channel->capacity) {
        send(channel, start);
        std::size_t length = channel->filled - start;
        std::memmove(channel->block.data(), channel->block.data() + start, length);
        channel->filled = length;
        channel->capacity = std::max(channel->capacity, room);
    }
    if (channel->failed == 0)
        channel->failed = text.error != 0 ? text.error : failed;
    channel->used += channel->crLf ? size + lineFeeds : size;
    if (last != '\0')
        channel->lineOpen = last != '\n';
    if (channel->used >= channel->blockSize)
        flushChannel(channel);
}

// The text's last byte in UTF-8, or 0 when it is empty.
char lastByte(const PreparedText& text, const FormattedArguments& arguments)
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

// A text with a text argument, read once and added to each open channel.
void printWithTexts(Channel* const* channels, const PreparedText* const* texts, FormattedArguments* arguments,
                    std::va_list list)
{
    const ParsedFormat& parsed = (texts[0] != nullptr ? texts[0] : texts[1])->parsed;
    readArguments(parsed, list, arguments);
    std::size_t size = parsed.literalLength + arguments->length;
    std::size_t lineFeeds = parsed.literalLineFeeds + arguments->lineFeeds;
    for (int c = 0; c < 2; ++c) {
        if (texts[c] == nullptr)
            continue;
        Channel* channel = channels[c];
        const PreparedText& text = *texts[c];
        std::size_t start = channel->filled;
        int failed = 0;
        std::size_t literal = 0;
        for (int i = 0;; ++i) {
            std::size_t length = text.literalEnd[i] - literal;
            copyPiece(roomFor(channel, length), text.bytes.data() + literal, length);
            channel->filled += length;
            literal = text.literalEnd[i];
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
        place(channel, text, size, lineFeeds, lastByte(text, *arguments), start, failed);
    }
}

// A text of numbers only, the commonest: each number is written once, into
// the first channel's block, and copied from there into the second's.
void printNumbers(Channel* first, const PreparedText& firstText, Channel* second, const PreparedText* secondText,
                  std::va_list list)
{
    const ParsedFormat& parsed = firstText.parsed;
    std::size_t numbers = static_cast<std::size_t>(parsed.count) * numberRoom;
    std::size_t firstStart = first->filled;
    char* out = roomFor(first, firstText.bytes.size() + numbers);
    std::size_t secondStart = 0;
    char* copy = nullptr;
    if (second != nullptr) {
        secondStart = second->filled;
        copy = roomFor(second, secondText->bytes.size() + numbers);
    }
    std::size_t size = parsed.literalLength;
    std::size_t literal = 0;
    std::size_t copyLiteral = 0;
    for (int i = 0;; ++i) {
        out = copyPiece(out, firstText.bytes.data() + literal, firstText.literalEnd[i] - literal);
        literal = firstText.literalEnd[i];
        if (copy != nullptr) {
            copy = copyPiece(copy, secondText->bytes.data() + copyLiteral, secondText->literalEnd[i] - copyLiteral);
            copyLiteral = secondText->literalEnd[i];
        }
        if (i == parsed.count)
            break;
        const Conversion& conversion = parsed.conversions[i];
        char* number = out;
        out = conversion.kind == ConversionKind::integer ? writeNumber(out, va_arg(list, int), conversion)
                                                         : writeNumber(out, va_arg(list, long long), conversion);
        auto length = static_cast<std::size_t>(out - number);
        size += length;
        if (copy != nullptr)
            copy = copyPiece(copy, number, length);
    }
    // A number is never empty, and never ends a line.
    char last = parsed.lastByte != '\0' || parsed.count == 0 ? parsed.lastByte : '0';
    first->filled = static_cast<std::size_t>(out - first->block.data());
    place(first, firstText, size, parsed.literalLineFeeds, last, firstStart, 0);
    if (second != nullptr) {
        second->filled = static_cast<std::size_t>(copy - second->block.data());
        place(second, *secondText, size, parsed.literalLineFeeds, last, secondStart, 0);
    }
}

Channel channel(int descriptor, TextEncoding encoding, bool crLf, std::size_t blockSize)
{
    return {descriptor, encoding, crLf, 0, blockSize, blockSize, 0, std::string(blockSize + copyStep, '\0'), 0, 0,
            {}, false, {}, nullptr};
}

// Adds the text to the channels asked for that are open, reading its
// arguments once.
void print(Output* output, bool toConsole, bool toFile, const char* format, std::va_list arguments)
{
    Channel* channels[] = {toConsole && isOpen(output->console) ? &output->console : nullptr,
                           toFile && isOpen(output->file) ? &output->file : nullptr};
    const PreparedText* texts[2] = {};
    for (int c = 0; c < 2; ++c)
        if (channels[c] != nullptr)
            texts[c] = &prepared(channels[c], format);
    int first = texts[0] != nullptr ? 0 : 1;
    if (texts[first] == nullptr)
        return;
    if (texts[first]->parsed.hasText)
        printWithTexts(channels, texts, &output->arguments, arguments);
    else if (first == 0)
        printNumbers(channels[0], *texts[0], channels[1], texts[1], arguments);
    else
        printNumbers(channels[1], *texts[1], nullptr, nullptr, arguments);
}

} // namespace

Output consoleOutput(int console, int errors, TextEncoding consoleEncoding, std::size_t blockSize)
{
    return {channel(console, consoleEncoding, false, blockSize), channel(-1, TextEncoding::cp932, true, blockSize),
            errors, {}, {}, {}};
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
