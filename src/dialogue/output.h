#pragma once

#include "dialogue/format.h"
#include "dialogue/prepared_text.h"
#include "platform/text_encoding.h"

#include <cstddef>
#include <string>
#include <string_view>

// One place the run's texts go. Texts wait in a block, already in the
// channel's encoding, which is written whole when it is full or the next text
// would not fit, and wherever the run must show or keep what it has said; a
// text is never split between two blocks. The block's fill is counted as its
// text in UTF-8 with its line ends, so that it goes out at the same points in
// every encoding.
struct Channel {
    int descriptor;        // -1 when there is none: the results file before or without it
    TextEncoding encoding;
    bool crLf;             // each line feed goes out as CR LF
    int error;             // errno of the first failed write, else 0; nothing is written after it
    std::size_t blockSize; // the block is sent on once it holds this much
    std::size_t capacity;  // blockSize, or the longest text so far where that is more
    std::size_t used;      // how much the block holds, counted in UTF-8
    std::string block;     // the waiting bytes, its storage kept from block to block
    std::size_t filled;    // how many of them there are
    int failed;            // errno of a text in the block that could not be converted: the block goes nowhere
    std::string converted; // a text argument in the channel's encoding, its storage kept
    bool lineOpen;         // the last text did not end its line: a prompt waits for its answer
};

// Where the run's texts go: the console always, the results file once it exists.
struct Output {
    Channel console;
    Channel file;   // code page 932 with CR LF line ends, written in binary so that every build writes the same bytes
    int errors;     // standard error's descriptor: messages in the console's encoding
    std::string fileName;
    FormattedArguments arguments; // the text being written
    PreparedFormats prepared;     // an output in use is never copied: the last one used stays where it is
    std::string message;          // a message for standard error, its storage kept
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

// Each formats a UTF-8 text as printf does and adds it to the channel's block
// in the channel's own encoding: the console's, or code page 932 with CR LF
// line ends in the file. The format's literals are converted the first time
// it is used on the channel; a text argument is converted each time.
void printConsole(Output* output, const char* format, ...) PRINTF_FORMAT(2, 3);
void printFile(Output* output, const char* format, ...) PRINTF_FORMAT(2, 3);
// The console first, then the file, with the same arguments.
void printBoth(Output* output, const char* format, ...) PRINTF_FORMAT(2, 3);
// A message on standard error, at once, after what the console has waiting,
// and on a line of its own where the two show in one stream.
void printError(Output* output, const char* format, ...) PRINTF_FORMAT(2, 3);

// Writes what the channel has waiting.
void flushChannel(Channel* channel);
// Drops it.
void dropWaiting(Channel* channel);
// The same for the console, so that a prompt shows before its answer is read.
void flushConsole(Output* output);

// Sends on what the console has waiting and reports its failure, if any, on
// standard error. A console whose reader has gone is no failure: the run goes
// on for the results file's sake. Returns the exit status: the one given, or 1.
int reportConsole(Output* output, int status);
