#include "dialogue/run.h"
#include "dialogue/texts.h"
#include "platform/console.h"
#include "platform/endings.h"
#include "platform/time_services.h"

int main()
{
    TextEncoding consoleEncoding = prepareConsole(texts::all);
    prepareEndings();
    platform::prepareClocks();
    return runSearch(stdin, 1, 2, consoleEncoding);
}
