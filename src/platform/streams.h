#pragma once

#include <cstdio>
#include <string_view>

// The standard streams and the results file as the program reads and writes
// them: whole writes, one byte read at a time.

// Writes every byte, waiting while a non-blocking descriptor is full. Returns
// 0, or the errno of the failure (EPIPE when a pipe's reader has gone).
int writeBytes(int descriptor, std::string_view bytes);

// Whether what is written to the two descriptors shows in one stream, one
// text after the other: the same file, pipe or terminal, as standard output
// and standard error are at a terminal or after 2>&1.
bool sameStream(int first, int second);

// Reads one byte as getc does, waiting while a non-blocking descriptor has
// nothing to read yet.
int readByte(std::FILE* stream);

// The errno of the read that readByte has just seen fail, for systemMessage;
// never 0.
int lastReadError();
