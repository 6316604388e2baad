#pragma once

#include <string>

// The UTF-8 text in another character set as iconv itself converts it, line
// ends untouched: the reference the program's own conversion is held against.
std::string iconvTo(const char* codeset, const std::string& utf8);

// The same for code page 932.
std::string iconvCp932(const std::string& utf8);

// The file of the C library's converter module for the character set, as this
// process finds it once loaded; empty where it finds none.
std::string iconvModule(const char* codeset);
