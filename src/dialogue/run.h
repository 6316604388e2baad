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
//
// What a run that ends before its save, or in the pause after it, leaves
// (the save itself: save/save.h):
//
// How a run ends       | at the name afterwards      | beside it | status
// ---------------------+-----------------------------+-----------+-------------
// input ends or is     | the earlier file, as it was | nothing   | 1
//   unreadable         |                             |           |
// Ctrl+C or another    | the earlier file, as it was | nothing   | the signal's
//   signal at a        |                             |           |   (130 after
//   question or during |                             |           |   Ctrl+C)
//   the search         |                             |           |
// the same in the      | the new file                | nothing   | the signal's
//   pause              |                             |           |
//
// On Windows a signal is a console control event, ending with
// STATUS_CONTROL_C_EXIT.
int runSearch(std::FILE* input, int console, int errors, TextEncoding consoleEncoding,
              std::size_t blockSize = defaultBlockSize);
