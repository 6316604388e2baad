#pragma once

#include "dialogue/output.h"
#include "platform/text_encoding.h"

#include <cstddef>
#include <cstdio>

// The whole program: greets, asks for the conditions and the year range, lists
// every month whose given day falls on the given weekday, times the search,
// records everything in the results file and pauses before it ends.
// The console and standard error are descriptors; the console and the file
// send their texts on in blocks of the given size. Returns the exit status: 0,
// or 1 when input ended early or could not be read, or output failed.
int runSearch(std::FILE* input, int console, int errors, TextEncoding consoleEncoding,
              std::size_t blockSize = defaultBlockSize);
