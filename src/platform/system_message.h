#pragma once

#include <string>

// The system's own words for an error number that the platform layer or the
// C library gave, in UTF-8 and in the language the user's locale asks for,
// for the program's messages on standard error. On Windows the platform
// layer's numbers also carry Win32 errors, above the C runtime's errno values
// (win32.h), which Windows itself then names.
std::string systemMessage(int error);
