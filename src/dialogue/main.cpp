#include "dialogue/run.h"
#include "platform/console.h"

#include <clocale>

int main()
{
    // The console's character set decides how the texts are shown.
    std::setlocale(LC_CTYPE, "");
    return runSearch(stdin, stdout, stderr, prepareConsole());
}
