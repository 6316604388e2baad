#include "platform/endings.h"

#include "platform/win32.h"

namespace {

// The thread that runs the dialogue.
HANDLE mainThread = nullptr;

// Held by the save over its whole commit.
SRWLOCK ending = SRWLOCK_INIT;

// Runs on a thread of its own at Ctrl+C or Ctrl+Break, a closed console, a
// logoff or a shutdown. Not through ExitProcess, whose libraries' detach code
// may wait forever for a lock the main thread held; and the main thread is
// suspended first, which Wine does only outside its own locks: its
// TerminateProcess can hang on a thread killed in a call to Wine's server.
BOOL WINAPI endAfterSave(DWORD /*event*/)
{
    // A commit under way ends first; the process ends holding the lock, so
    // that no other begins.
    holdEndings();
    SuspendThread(mainThread);
    // Returns once the thread has stopped.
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
    SetConsoleCtrlHandler(endAfterSave, TRUE);
}

void holdEndings()
{
    AcquireSRWLockExclusive(&ending);
}

void releaseEndings()
{
    ReleaseSRWLockExclusive(&ending);
}
