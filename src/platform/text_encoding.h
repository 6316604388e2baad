#pragma once

#include <string>
#include <string_view>

// The program holds its texts in UTF-8 and converts them where they leave it.
enum class TextEncoding {
    utf8,
    cp932, // Shift-JIS as Japanese Windows writes it
    // A console that takes UTF-16 through its own API, so that it shows the texts
    // whatever its code page; a descriptor that is no such console gets code page 932.
    wideConsole,
};

// The console encoding for a locale character set name, as nl_langinfo(CODESET) gives it.
TextEncoding encodingOfCodeset(std::string_view codeset);

// The encoding standard output expects: where the console is reached through
// the C library, the current locale's (call after setlocale(LC_CTYPE, "")).
TextEncoding consoleEncoding();

// Converts UTF-8 text. Returns 0, or the errno of the failure: EILSEQ for a
// character the target cannot represent, or why no converter could be had.
int convertText(std::string_view utf8, TextEncoding target, std::string* converted);

// Writes UTF-8 text to a descriptor in the given encoding. Returns 0, or the
// errno of the failure.
int writeEncoded(int descriptor, TextEncoding encoding, std::string_view utf8);

// Writes every byte, waiting while a non-blocking descriptor is full. Returns
// 0, or the errno of the failure (EPIPE when a pipe's reader has gone).
int writeBytes(int descriptor, std::string_view bytes);
