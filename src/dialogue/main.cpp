#include "dialogue/run.h"
#include "dialogue/texts.h"
#include "platform/console.h"
#include "platform/endings.h"

#include <clocale>

int main()
{
    // The console's character set decides how the texts are shown.
    std::setlocale(LC_CTYPE, "");
    TextEncoding consoleEncoding = prepareConsole(texts::all);
    prepareEndings();
    return runSearch(stdin, 1, 2, consoleEncoding);
}
