#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// The program holds its texts in UTF-8 and converts them where they leave it.
enum class TextEncoding {
    utf8,
    cp932, // Shift-JIS as Japanese Windows writes it
    // A console that takes UTF-16 through its own API, so that it shows the texts
    // whatever its code page; a stream that is no such console gets code page 932.
    wideConsole,
};

// The console encoding for a locale character set name, as nl_langinfo(CODESET) gives it.
TextEncoding encodingOfCodeset(std::string_view codeset);

// The encoding standard output expects: where the console is reached through
// the C library, the current locale's (call after setlocale(LC_CTYPE, "")).
TextEncoding consoleEncoding();

// Converts UTF-8 text; false when it holds a character the target cannot represent.
bool convertText(std::string_view utf8, TextEncoding target, std::string* converted);

// Creates or empties a file for writing bytes as they are. The name is given in
// UTF-8 and stored in nameEncoding. Null with errno set on failure.
std::FILE* createFile(std::string_view utf8Name, TextEncoding nameEncoding);

// Writes UTF-8 text to a stream in the given encoding. Returns 0, or the errno
// of the failure: EILSEQ for a character the encoding cannot represent.
int writeEncoded(std::FILE* stream, TextEncoding encoding, std::string_view utf8);

// Writes bytes as they are. Returns 0, or the errno of the failure.
int writeBytes(std::FILE* stream, std::string_view bytes);
