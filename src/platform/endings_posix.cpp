#include "platform/endings.h"

#include <csignal>
#include <unistd.h>

namespace {

// Every signal that ends the process by default and is sent to it from
// outside, as opposed to the faults of a program gone wrong.
constexpr int endingSignals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// The mask before holdEndings, which releaseEndings restores.
sigset_t beforeHold;

void endBySignal(int signal)
{
    // Reset to its default action (SA_RESETHAND) and not deferred (SA_NODEFER).
    raise(signal);
    // Still here: process 1 of a PID namespace, for which the system ignores it.
    _exit(128 + signal);
}

} // namespace

void holdEndings()
{
    sigset_t ending;
    sigemptyset(&ending);
    for (int signal : endingSignals)
        sigaddset(&ending, signal);
    sigprocmask(SIG_BLOCK, &ending, &beforeHold);
}

void releaseEndings()
{
    sigprocmask(SIG_SETMASK, &beforeHold, nullptr);
}

void prepareEndings()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    for (int signal : endingSignals) {
        struct sigaction current {};
        // A signal ignored from the start (nohup, a background job) stays ignored.
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        struct sigaction ending {};
        ending.sa_handler = endBySignal;
        ending.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigemptyset(&ending.sa_mask);
        sigaction(signal, &ending, nullptr);
    }
}
