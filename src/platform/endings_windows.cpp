#include "platform/endings.h"

#include "platform/win32.h"

namespace {

// Runs on a thread of its own when the user presses Ctrl+C or Ctrl+Break,
// closes the console window, logs off or shuts down. The results file's
// unfinished content goes with the process, being marked for deletion; only
// a file taking its name is waited for, so that it stands whole. The default
// handler, called next, ends the process.
BOOL WINAPI finishReplacementAndEnd(DWORD /*event*/)
{
    awaitReplacement();
    return FALSE;
}

} // namespace

void prepareEndings()
{
    SetConsoleCtrlHandler(finishReplacementAndEnd, TRUE);
}
