#pragma once

#include "platform/text_encoding.h"

#include <cstddef>
#include <string>
#include <string_view>

// One place the run's texts go. Texts wait in a block, which is converted and
// written whole when it is full or the next text would not fit, and wherever
// the run must show or keep what it has said; a text is never split between
// two blocks.
struct Channel {
    int descriptor;        // -1 when there is none: the results file before or without it
    TextEncoding encoding;
    bool crLf;             // each line feed goes out as CR LF
    int error;             // errno of the first failed write, else 0; nothing is written after it
    std::size_t blockSize; // the block is sent on once it holds this many bytes
    std::string block;     // sized once; its first `used` bytes are UTF-8 text waiting, line ends already set
    std::size_t used;
    std::string converted; // the block in the channel's encoding, its storage kept from block to block
    bool lineOpen;         // the last text did not end its line: a prompt waits for its answer
};

// Where the run's texts go: the console always, the results file once it exists.
struct Output {
    Channel console;
    Channel file;   // code page 932 with CR LF line ends, written in binary so that every build writes the same bytes
    int errors;     // standard error's descriptor: messages in the console's encoding
    std::string fileName;
    char line[256];       // the text being formatted, when it fits
    std::string longText; // or when it does not
};

// Large enough that writing costs next to nothing, small enough to leave the
// program's memory as it was.
inline constexpr std::size_t defaultBlockSize = 16384;

// The console and standard error, without a results file yet.
Output consoleOutput(int console, int errors, TextEncoding consoleEncoding,
                     std::size_t blockSize = defaultBlockSize);

// MinGW's own printf family follows the C standard ("%lld" included), which
// its default format check does not know.
#if defined(__MINGW32__)
#define PRINTF_FORMAT(formatIndex, firstArgument) __attribute__((format(gnu_printf, formatIndex, firstArgument)))
#elif defined(__GNUC__)
#define PRINTF_FORMAT(formatIndex, firstArgument) __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define PRINTF_FORMAT(formatIndex, firstArgument)
#endif

// Each formats UTF-8 text as printf does and adds it to the channel's block,
// to go out in the channel's own encoding: the console's, or code page 932
// with CR LF line ends in the file.
void printConsole(Output* output, const char* format, ...) PRINTF_FORMAT(2, 3);
void printFile(Output* output, const char* format, ...) PRINTF_FORMAT(2, 3);
// The console first, then the file, with the same arguments.
void printBoth(Output* output, const char* format, ...) PRINTF_FORMAT(2, 3);
// A message on standard error, at once, after what the console has waiting,
// and on a line of its own where the two show in one stream.
void printError(Output* output, const char* format, ...) PRINTF_FORMAT(2, 3);

// Converts and writes what the channel has waiting.
void flushChannel(Channel* channel);
// The same for the console, so that a prompt shows before its answer is read.
void flushConsole(Output* output);

// Sends on what the console has waiting and reports its failure, if any, on
// standard error. A console whose reader has gone is no failure: the run goes
// on for the results file's sake. Returns the exit status: the one given, or 1.
int reportConsole(Output* output, int status);
