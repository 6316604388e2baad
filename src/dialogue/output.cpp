#include "dialogue/output.h"

#include <cerrno>
#include <cstdarg>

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

// Keeps the first failure only: it is the one worth reporting.
void keepError(int* error, int cause)
{
    if (*error == 0)
        *error = cause != 0 ? cause : EIO;
}

void writeText(std::FILE* stream, TextEncoding encoding, bool crlf, const std::string& text, int* error)
{
    if (stream == nullptr)
        return;
    // A line feed is one byte in UTF-8 and code page 932 alike, and never part
    // of a longer character, so the line ends can be set before converting.
    std::string lines;
    if (crlf) {
        lines.reserve(text.size() + 8);
        for (char c : text) {
            if (c == '\n')
                lines += '\r';
            lines += c;
        }
    }
    int cause = writeEncoded(stream, encoding, crlf ? lines : text);
    if (cause != 0)
        keepError(error, cause);
}

void writeConsole(Output* output, const std::string& text)
{
    writeText(output->console, output->consoleEncoding, false, text, &output->consoleError);
}

// The file always holds code page 932 with CR LF line ends, written in binary
// so that every build writes the same bytes.
void writeFile(Output* output, const std::string& text)
{
    writeText(output->file, TextEncoding::cp932, true, text, &output->fileError);
}

} // namespace

void printConsole(Output* output, const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    writeConsole(output, formatText(format, arguments));
    va_end(arguments);
}

void printFile(Output* output, const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    writeFile(output, formatText(format, arguments));
    va_end(arguments);
}

void printBoth(Output* output, const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::string text = formatText(format, arguments);
    va_end(arguments);
    writeConsole(output, text);
    writeFile(output, text);
}

void flushConsole(Output* output)
{
    if (std::fflush(output->console) != 0)
        keepError(&output->consoleError, errno);
}

void printError(Output* output, const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::string text = formatText(format, arguments);
    va_end(arguments);
    int ignored = 0; // nowhere is left to report a failure of standard error
    writeText(output->errors, output->consoleEncoding, false, text, &ignored);
}
