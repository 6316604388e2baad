#include "platform/console.h"

#include <cerrno>
#include <clocale>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A standard descriptor the program was started without would be handed to
// the next file opened, the results file, and console text would land in it.
// /dev/null takes its place instead: read-only, so that writes to standard
// output or standard error still fail and the run reports them.
void occupyIfClosed(int descriptor)
{
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF)
        return;
    int opened = open("/dev/null", O_RDONLY);
    if (opened != -1 && opened != descriptor) {
        dup2(opened, descriptor);
        close(opened);
    }
}

} // namespace

TextEncoding prepareConsole(std::span<const char* const> texts)
{
    // The console's character set and the language of the system's messages.
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_MESSAGES, "");
    for (int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        occupyIfClosed(descriptor);
    return consoleEncoding(texts);
}
