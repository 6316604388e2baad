#include "platform/console.h"

TextEncoding prepareConsole()
{
    return consoleEncoding();
}
