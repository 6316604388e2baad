#pragma once

#include "platform/text_encoding.h"

#include <span>
#include <string_view>

// The console's encoding under a locale of the given character set, as
// nl_langinfo(CODESET) names it: that character set when every one of the
// texts can be written in it, else UTF-8. The Shift-JIS names mean code page 932.
TextEncoding consoleEncodingFor(std::string_view codeset, std::span<const char* const> texts);
