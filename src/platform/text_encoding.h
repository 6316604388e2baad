#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

// The program holds its texts in UTF-8 and converts them where they leave it.
enum class TextEncoding {
    utf8,
    cp932,  // Shift-JIS as Japanese Windows writes it: the results file's encoding
    locale, // the console locale's own character set, as chosen by consoleEncoding
};

// The console's encoding under the current locale (call after
// setlocale(LC_CTYPE, "")): the locale's own character set when every one of
// the texts can be written in it, else UTF-8; on Windows code page 932.
TextEncoding consoleEncoding(std::span<const char* const> texts);

// Converts UTF-8 text into *converted, whose storage is reused. Returns 0, or
// the errno of the failure: for a character the target cannot represent
// EILSEQ (on Windows ERROR_NO_UNICODE_TRANSLATION, win32.h), or why no
// converter could be had.
int convertText(std::string_view utf8, TextEncoding target, std::string* converted);

// Converts text in the locale's own character set, as the C library's
// messages and the command line come, into UTF-8. Returns 0, or the errno of
// the failure.
int convertFromLocale(std::string_view text, std::string* utf8);
