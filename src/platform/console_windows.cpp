#include "platform/console.h"

#include <clocale>

// Output goes to the console's handles directly, so the C library's text mode
// never touches it; standard input keeps text mode, so that Ctrl+Z still ends
// the answers typed at the console.
TextEncoding prepareConsole(std::span<const char* const> texts)
{
    std::setlocale(LC_CTYPE, "");
    return consoleEncoding(texts);
}
