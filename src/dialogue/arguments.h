#pragma once

#include "platform/text_encoding.h"

// The dialogue takes no arguments; the command line answers only what every
// packaged program answers: --help and --version print and end, without a
// question, a file or a pause. Anything else is refused with one line on
// standard error. The arguments are those after the program's name, at
// least one, in the locale's character set. Returns the exit status: 0, 1
// when the console cannot be written, 2 for a refused argument.
int answerArguments(int count, const char* const* arguments, int console, int errors,
                    TextEncoding consoleEncoding);
