#pragma once

#include "dialogue/format.h"
#include "platform/text_encoding.h"

#include <cstddef>
#include <string>
#include <vector>

// Where the run's texts go: the console, and the results file once it
// exists. A text goes into its channel's block in the channel's encoding and
// line ends: its literals, converted for both channels the first time a text
// of those bytes is used, and its numbers and text arguments as they come.
// The block goes out in one write once it holds a block's worth, and
// wherever the run must show or keep what it has said; a text is never split
// between two, so that no character is.

struct Channel {
    int descriptor; // -1 while there is none: the results file before it is made and once it is saved
    TextEncoding encoding;
    bool crLf;               // each line feed goes out as CR LF
    std::vector<char> block; // a block's worth of room, and room for the text that fills it
    std::size_t waiting;     // how much of the block waits to go out
    int error;               // errno of the first failure, else 0: nothing goes out after it
    bool lineOpen;           // the last text did not end its line: a prompt waits for its answer
};

// A fixed text's literals one after another, in one channel's encoding and line ends.
struct Literals {
    std::string bytes;
    std::size_t sizes[maxConversions + 1]; // of each of them in bytes
    int error;                             // errno of one the encoding cannot hold, else 0
};

// A text made ready for both channels, known by its bytes.
struct PreparedText {
    std::string format;
    ParsedFormat parsed;
    Literals channels[2]; // the console's, then the file's
};

struct Output {
    Channel console;
    Channel file; // code page 932 with CR LF line ends, in binary so that every build writes the same bytes
    int errors;   // standard error's descriptor: messages in the console's encoding
    std::size_t blockSize; // a channel's block goes out once it holds this much
    std::string fileName;
    std::vector<PreparedText> prepared; // every text used so far
};

// Large enough that writing costs next to nothing, small enough to leave the
// program's memory as it was.
inline constexpr std::size_t defaultBlockSize = 16384;

// The console and standard error, without a results file yet.
Output consoleOutput(int console, int errors, TextEncoding consoleEncoding,
                     std::size_t blockSize = defaultBlockSize);

// The texts follow the C standard's printf ("%lld" included), which MinGW's
// default format check, Microsoft's, does not know.
#if defined(__MINGW32__)
#define PRINTF_FORMAT(formatIndex, firstArgument) __attribute__((format(gnu_printf, formatIndex, firstArgument)))
#elif defined(__GNUC__)
#define PRINTF_FORMAT(formatIndex, firstArgument) __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define PRINTF_FORMAT(formatIndex, firstArgument)
#endif

// Each formats a UTF-8 text as printf does and adds it to the console's
// block, the file's, or the console's and then the file's. A text chosen as
// the run goes (a question's prompt, a weekday's name) goes out through
// texts::asIs.
void printConsole(Output* output, const char* format, ...) PRINTF_FORMAT(2, 3);
void printFile(Output* output, const char* format, ...) PRINTF_FORMAT(2, 3);
void printBoth(Output* output, const char* format, ...) PRINTF_FORMAT(2, 3);
// A message on standard error, at once, after what the console has waiting,
// and on a line of its own where the two show in one stream.
void printError(Output* output, const char* format, ...) PRINTF_FORMAT(2, 3);

// Writes what the channel has waiting.
void flushChannel(Channel* channel);
// The same for the console, so that a prompt shows before its answer is read.
void flushConsole(Output* output);

// Sends on what the console has waiting and reports its failure, if any, on
// standard error. A console whose reader has gone is no failure: the run goes
// on for the results file's sake. Returns the exit status: the one given, or 1.
int reportConsole(Output* output, int status);
