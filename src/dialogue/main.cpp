#include "dialogue/arguments.h"
#include "dialogue/run.h"
#include "dialogue/texts.h"
#include "platform/console.h"
#include "platform/endings.h"

int main(int argc, char** argv)
{
    TextEncoding consoleEncoding = prepareConsole(texts::all);
    if (argc > 1)
        return answerArguments(argc - 1, argv + 1, 1, 2, consoleEncoding);
    prepareEndings();
    return runSearch(stdin, 1, 2, consoleEncoding);
}
