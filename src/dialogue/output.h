#pragma once

#include "platform/text_encoding.h"

#include <string>

// One place the run's texts go.
struct Channel {
    int descriptor;        // -1 when there is none: the results file before or without it
    TextEncoding encoding;
    bool crLf;             // each line feed goes out as CR LF
    int error;             // errno of the first failed write, else 0; nothing is written after it
};

// Where the run's texts go: the console always, the results file once it exists.
struct Output {
    Channel console;
    Channel file;   // code page 932 with CR LF line ends, written in binary so that every build writes the same bytes
    int errors;     // standard error's descriptor: messages in the console's encoding
    std::string fileName;
};

// The console and standard error, without a results file yet.
Output consoleOutput(int console, int errors, TextEncoding consoleEncoding);

// MinGW's own printf family follows the C standard ("%lld" included), which
// its default format check does not know.
#if defined(__MINGW32__)
#define PRINTF_FORMAT(formatIndex, firstArgument) __attribute__((format(gnu_printf, formatIndex, firstArgument)))
#elif defined(__GNUC__)
#define PRINTF_FORMAT(formatIndex, firstArgument) __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define PRINTF_FORMAT(formatIndex, firstArgument)
#endif

// Each formats UTF-8 text as printf does and writes it in the channel's own
// encoding: the console's, or code page 932 with CR LF line ends in the file.
void printConsole(Output* output, const char* format, ...) PRINTF_FORMAT(2, 3);
void printFile(Output* output, const char* format, ...) PRINTF_FORMAT(2, 3);
// The console first, then the file, with the same arguments.
void printBoth(Output* output, const char* format, ...) PRINTF_FORMAT(2, 3);
// A message on standard error.
void printError(Output* output, const char* format, ...) PRINTF_FORMAT(2, 3);
