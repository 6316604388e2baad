#include "dialogue/output.h"

#include "dialogue/texts.h"
#include "platform/system_message.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Formats into the output's own storage: no allocation for a text that fits
// the line, nor for a longer one once the storage has grown to it.
std::string_view formatText(Output* output, const char* format, std::va_list arguments)
{
    std::va_list again;
    va_copy(again, arguments);
    // The analyzer loses track of the caller's va_start once va_copy is seen.
    int size = std::vsnprintf(output->line, sizeof output->line, format, arguments); // NOLINT(clang-analyzer-valist.Uninitialized)
    std::string_view text(output->line, size > 0 ? static_cast<std::size_t>(size) : 0);
    if (text.size() >= sizeof output->line) {
        output->longText.resize(text.size());
        // The terminating null goes into the string's own, which may hold one.
        std::vsnprintf(output->longText.data(), text.size() + 1, format, again);
        text = output->longText;
    }
    va_end(again);
    return text;
}

bool isOpen(const Channel& channel)
{
    return channel.descriptor != -1 && channel.error == 0;
}

// Adds a whole text to the block, each line feed as CR LF where the channel
// wants it, sending the block on first when the text might not fit and
// afterwards when it is full.
void add(Channel* channel, std::string_view text)
{
    if (!isOpen(*channel))
        return;
    std::size_t room = channel->crLf ? 2 * text.size() : text.size();
    if (channel->used + room > channel->block.size()) {
        flushChannel(channel);
        if (room > channel->block.size())
            channel->block.resize(room);
    }
    char* out = channel->block.data() + channel->used;
    if (channel->crLf) {
        // A line feed is one byte in UTF-8 and never part of a longer character.
        for (const void* found; (found = std::memchr(text.data(), '\n', text.size())) != nullptr;) {
            std::size_t length = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
            std::memcpy(out, text.data(), length);
            out += length;
            *out++ = '\r';
            *out++ = '\n';
            text.remove_prefix(length + 1);
        }
    }
    std::memcpy(out, text.data(), text.size());
    channel->used = static_cast<std::size_t>(out + text.size() - channel->block.data());
    if (!text.empty())
        channel->lineOpen = text.back() != '\n';
    if (channel->used >= channel->blockSize)
        flushChannel(channel);
}

Channel channel(int descriptor, TextEncoding encoding, bool crLf, std::size_t blockSize)
{
    return {descriptor, encoding, crLf, 0, blockSize, std::string(blockSize, '\0'), 0, {}, false};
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
    std::string_view text = formatText(output, format, arguments);
    va_end(arguments);
    add(&output->console, text);
}

void printFile(Output* output, const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::string_view text = formatText(output, format, arguments);
    va_end(arguments);
    add(&output->file, text);
}

void printBoth(Output* output, const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::string_view text = formatText(output, format, arguments);
    va_end(arguments);
    add(&output->console, text);
    add(&output->file, text);
}

void printError(Output* output, const char* format, ...)
{
    flushConsole(output);
    std::va_list arguments;
    va_start(arguments, format);
    std::string_view text = formatText(output, format, arguments);
    va_end(arguments);
    Channel* console = &output->console;
    // At a terminal, or after 2>&1, the message would otherwise go on after a prompt.
    if (console->lineOpen && sameStream(console->descriptor, output->errors))
        writeEncoded(output->errors, console->encoding, "\n", &console->converted);
    // Nowhere is left to report a failure of standard error.
    writeEncoded(output->errors, console->encoding, text, &console->converted);
}

void flushChannel(Channel* channel)
{
    if (isOpen(*channel) && channel->used != 0) {
        std::string_view waiting(channel->block.data(), channel->used);
        channel->error = writeEncoded(channel->descriptor, channel->encoding, waiting, &channel->converted);
    }
    channel->used = 0;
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
