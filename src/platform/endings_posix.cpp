#include "platform/endings.h"
#include "platform/endings_posix.h"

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

void endBySignal(int signal)
{
    // The handler was installed with SA_RESETHAND and SA_NODEFER: the signal
    // raised again takes its default action at once.
    raise(signal);
    // Still here: the process is the first of its PID namespace (a container
    // without an init), for which the system ignores a signal left to its
    // default action. It ends with the status a shell gives a process ended
    // by that signal.
    _exit(128 + signal);
}

} // namespace

sigset_t holdEndingSignals()
{
    sigset_t ending;
    sigemptyset(&ending);
    for (int signal : endingSignals)
        sigaddset(&ending, signal);
    sigset_t before;
    sigprocmask(SIG_BLOCK, &ending, &before);
    return before;
}

void releaseEndingSignals(const sigset_t& before)
{
    sigprocmask(SIG_SETMASK, &before, nullptr);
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
