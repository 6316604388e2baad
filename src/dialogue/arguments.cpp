#include "dialogue/arguments.h"

#include "dialogue/output.h"
#include "dialogue/texts.h"

#include <string>
#include <string_view>

namespace {

// The argument as the message can show it: bytes the locale cannot read
// become question marks rather than garbage on the console.
std::string shown(std::string_view argument)
{
    std::string utf8;
    if (convertFromLocale(argument, &utf8) == 0)
        return utf8;
    utf8.assign(argument);
    for (char& c : utf8)
        if (static_cast<unsigned char>(c) >= 0x80)
            c = '?';
    return utf8;
}

} // namespace

int answerArguments(int count, const char* const* arguments, int console, int errors, TextEncoding consoleEncoding)
{
    Output output = consoleOutput(console, errors, consoleEncoding);
    // The first argument that is neither answer is the one refused; otherwise
    // the first one asked for is answered.
    for (int i = 0; i < count; ++i) {
        std::string_view argument = arguments[i];
        if (argument != "--help" && argument != "--version") {
            printError(&output, texts::refusedArgument, shown(argument).c_str());
            return 2;
        }
    }
    if (std::string_view(arguments[0]) == "--help")
        printConsole(&output, texts::usage);
    else
        printConsole(&output, texts::versionLines, WEEKDAY_SEARCH_VERSION);
    return reportConsole(&output, 0);
}
