#include "platform/endings.h"

#include "platform/win32.h"

namespace {

// The thread that runs the dialogue.
HANDLE mainThread = nullptr;

// Runs on a thread of its own when the user presses Ctrl+C or Ctrl+Break,
// closes the console window, logs off or shuts down. The results file's
// unfinished content goes with the process, being marked for deletion; only
// a file taking its name is waited for, so that it stands whole.
//
// The process then ends here, with the status Windows' own handler gives,
// though not through ExitProcess as that handler does: ExitProcess stops the
// other threads wherever they are, then runs the libraries' detach code,
// which may wait forever for a lock the main thread held. Under Wine,
// TerminateProcess may hang too: a thread it kills in the middle of a call
// to Wine's server (a console write) keeps Wine's lock on the process's
// memory, which the ending thread then needs to complete a console request
// left behind. So the main thread is first suspended, which Wine does only
// where it holds none of its own locks, and GetThreadContext returns once
// it has stopped.
BOOL WINAPI finishReplacementAndEnd(DWORD /*event*/)
{
    awaitReplacement();
    SuspendThread(mainThread);
    CONTEXT context{};
    context.ContextFlags = CONTEXT_CONTROL;
    GetThreadContext(mainThread, &context);
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

} // namespace

void prepareEndings()
{
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread,
                    THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, 0);
    SetConsoleCtrlHandler(finishReplacementAndEnd, TRUE);
}
