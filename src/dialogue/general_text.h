#pragma once

#include "dialogue/format.h"
#include "dialogue/output.h"
#include "dialogue/prepared_text.h"

#include <cstdarg>

// Any text, its arguments read once and added to each channel given (the
// console, the file, or nullptr where it is left out): the way of texts with
// a text among their arguments, and of those the line's pass does not take.
void printGeneral(Channel* console, Channel* file, const PreparedFormat& text, FormattedArguments* arguments,
                  std::va_list list);
