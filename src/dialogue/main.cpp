#include "dialogue/run.h"
#include "dialogue/texts.h"
#include "platform/console.h"
#include "platform/endings.h"

int main()
{
    TextEncoding consoleEncoding = prepareConsole(texts::all);
    prepareEndings();
    return runSearch(stdin, 1, 2, consoleEncoding);
}
