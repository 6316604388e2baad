#pragma once

#include <cstddef>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

// The program holds its texts in UTF-8 and converts them where they leave it.
enum class TextEncoding {
    utf8,
    cp932,  // Shift-JIS as Japanese Windows writes it: the results file's encoding
    locale, // the console locale's own character set, as chosen by consoleEncodingFor
};

// The console's encoding under a locale of the given character set, as
// nl_langinfo(CODESET) names it: that character set when every one of the
// texts can be written in it, else UTF-8. The Shift-JIS names mean code page 932.
TextEncoding consoleEncodingFor(std::string_view codeset, std::span<const char* const> texts);

// The same for the current locale (call after setlocale(LC_CTYPE, "")).
TextEncoding consoleEncoding(std::span<const char* const> texts);

// Converts UTF-8 text into *converted, whose storage is reused. Returns 0, or
// the errno of the failure: EILSEQ for a character the target cannot
// represent, or why no converter could be had.
int convertText(std::string_view utf8, TextEncoding target, std::string* converted);

// Converts text in the locale's own character set, as the C library's
// messages and the command line come, into UTF-8. Returns 0, or the errno of
// the failure.
int convertFromLocale(std::string_view text, std::string* utf8);

// Writes UTF-8 text to a descriptor in the given encoding, converting it in
// *converted. Returns 0, or the errno of the failure.
int writeEncoded(int descriptor, TextEncoding encoding, std::string_view utf8, std::string* converted);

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
