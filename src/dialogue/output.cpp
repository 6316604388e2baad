#include "dialogue/output.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

namespace {

std::string formatText(const char* format, std::va_list arguments)
{
    std::va_list again;
    va_copy(again, arguments);
    char line[256];
    // The analyzer loses track of the caller's va_start once va_copy is seen.
    int size = std::vsnprintf(line, sizeof line, format, arguments); // NOLINT(clang-analyzer-valist.Uninitialized)
    std::string text;
    if (size >= 0 && static_cast<std::size_t>(size) < sizeof line) {
        text.assign(line, static_cast<std::size_t>(size));
    } else if (size > 0) {
        text.resize(static_cast<std::size_t>(size));
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    }
    va_end(again);
    return text;
}

void writeText(Channel* channel, const std::string& text)
{
    if (channel->descriptor == -1 || channel->error != 0)
        return;
    // A line feed is one byte in UTF-8 and code page 932 alike, and never part
    // of a longer character, so the line ends can be set before converting.
    std::string lines;
    if (channel->crLf) {
        lines.reserve(text.size() + 8);
        for (char c : text) {
            if (c == '\n')
                lines += '\r';
            lines += c;
        }
    }
    channel->error = writeEncoded(channel->descriptor, channel->encoding, channel->crLf ? lines : text);
}

} // namespace

Output consoleOutput(int console, int errors, TextEncoding consoleEncoding)
{
    return {{console, consoleEncoding, false, 0}, {-1, TextEncoding::cp932, true, 0}, errors, {}};
}

void printConsole(Output* output, const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    writeText(&output->console, formatText(format, arguments));
    va_end(arguments);
}

void printFile(Output* output, const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    writeText(&output->file, formatText(format, arguments));
    va_end(arguments);
}

void printBoth(Output* output, const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::string text = formatText(format, arguments);
    va_end(arguments);
    writeText(&output->console, text);
    writeText(&output->file, text);
}

void printError(Output* output, const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::string text = formatText(format, arguments);
    va_end(arguments);
    // Nowhere is left to report a failure of standard error.
    writeEncoded(output->errors, output->console.encoding, text);
}
