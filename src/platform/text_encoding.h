#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// The program holds its texts in UTF-8 and converts them where they leave it.
enum class TextEncoding {
    utf8,
    cp932, // Shift-JIS as Japanese Windows writes it
};

// The console encoding for a locale character set name, as nl_langinfo(CODESET) gives it.
TextEncoding encodingOfCodeset(std::string_view codeset);

// The console encoding of the current locale; call after setlocale(LC_CTYPE, "").
TextEncoding consoleEncoding();

// Converts UTF-8 text; false when it holds a character the target cannot represent.
bool convertText(std::string_view utf8, TextEncoding target, std::string* converted);

// Creates or empties a file for writing bytes as they are. The name is given in
// UTF-8 and stored in nameEncoding. Null with errno set on failure.
std::FILE* createFile(std::string_view utf8Name, TextEncoding nameEncoding);
