#pragma once

#include <string>

// The UTF-8 text in another character set as iconv itself converts it, line
// ends untouched: the reference the program's own conversion is held against.
std::string iconvTo(const char* codeset, const std::string& utf8);

// The same for code page 932.
std::string iconvCp932(const std::string& utf8);
