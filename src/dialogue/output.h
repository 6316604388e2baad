#pragma once

#include "platform/text_encoding.h"

#include <cstdio>
#include <string>

// Where the run's texts go: the console always, the results file once it exists.
struct Output {
    std::FILE* console;
    TextEncoding consoleEncoding;
    int consoleError; // errno of the first failed console write, else 0
    std::FILE* errors; // standard error, in the console's encoding
    std::FILE* file;  // null until the results file is created, or when it could not be
    std::string fileName;
    int fileError;    // errno of the first failed file write, else 0
};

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
// Sends buffered console text on, so a prompt shows before its answer is read.
void flushConsole(Output* output);
// A message on standard error.
void printError(Output* output, const char* format, ...) PRINTF_FORMAT(2, 3);
