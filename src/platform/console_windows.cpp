#include "platform/console.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>

TextEncoding prepareConsole()
{
    // Text mode would turn each line feed into CR LF; redirected output is to
    // carry the same bytes as on other systems. Standard input keeps text mode
    // so that Ctrl+Z still ends the answers typed at the console.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    return consoleEncoding();
}
