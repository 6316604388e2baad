#pragma once

#include <string>

// The UTF-8 text in code page 932 as iconv itself converts it, line ends
// untouched: the reference the program's own conversion is held against.
std::string iconvCp932(const std::string& utf8);
