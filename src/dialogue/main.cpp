/*
 * With arguments, they are answered and the run ends; without, the search's dialogue reads
 * standard input, with clocks and endings prepared first.
 */
#include "dialogue/arguments.h"
#include "dialogue/run.h"
#include "dialogue/texts.h"
#include "platform/console.h"
#include "platform/endings.h"
#include "platform/time_services.h"

int main(int argc, char** argv)
{
    TextEncoding consoleEncoding = prepareConsole(texts::all);
    if (argc > 1)
        return answerArguments(argc - 1, argv + 1, 1, 2, consoleEncoding);
    prepareEndings();
    platform::prepareClocks();
    return runSearch(stdin, 1, 2, consoleEncoding);
}
