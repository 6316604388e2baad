#include "platform/console.h"

// Output goes to the console's handles directly, in UTF-16 to a console and
// as bytes elsewhere, so the C library's text mode never touches it; standard
// input keeps text mode, so that Ctrl+Z still ends the answers typed at the console.
TextEncoding prepareConsole()
{
    return consoleEncoding();
}
