#include "platform/endings.h"
#include "platform/replacement.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <string>
#include <sys/stat.h>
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

// Written before the file is created, so that the handler only has to remove it.
char temporaryName[PATH_MAX];
volatile std::sig_atomic_t temporaryExists = 0;
std::string finalName;

void removeTemporaryAndEnd(int signal)
{
    if (temporaryExists != 0)
        unlink(temporaryName);
    // The handler was installed with SA_RESETHAND and SA_NODEFER: the signal
    // raised again takes its default action at once.
    raise(signal);
}

// Keeps the ending signals away while the temporary file's name and existence
// change, so that the handler never sees one without the other.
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

void removeTemporary()
{
    sigset_t before = holdEndingSignals();
    unlink(temporaryName);
    temporaryExists = 0;
    releaseEndingSignals(before);
}

} // namespace

void prepareEndings()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    for (int signal : endingSignals) {
        struct sigaction current {};
        // A signal ignored from the start (nohup, a background job) stays ignored.
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        struct sigaction removal {};
        removal.sa_handler = removeTemporaryAndEnd;
        removal.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigemptyset(&removal.sa_mask);
        sigaction(signal, &removal, nullptr);
    }
}

Prepared prepareReplacement(std::string_view utf8Name, TextEncoding nameEncoding)
{
    std::string name;
    if (int error = convertText(utf8Name, nameEncoding, &name))
        return {-1, error, false};
    // The move at the end would fail on a directory; better to say so now.
    struct stat standing {};
    if (lstat(name.c_str(), &standing) == 0 && S_ISDIR(standing.st_mode))
        return {-1, EISDIR, false};
    finalName = name;
    // Hidden beside the results file; the process number keeps two runs
    // apart, the attempt number steps past what a killed run left behind.
    for (int attempt = 0;; ++attempt) {
        std::string temporary = "." + name + "." + std::to_string(getpid()) + "-" + std::to_string(attempt);
        if (temporary.size() >= sizeof temporaryName)
            return {-1, ENAMETOOLONG, false};
        sigset_t before = holdEndingSignals();
        std::memcpy(temporaryName, temporary.c_str(), temporary.size() + 1);
        int descriptor = open(temporaryName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        int error = errno;
        temporaryExists = descriptor != -1 ? 1 : 0;
        releaseEndingSignals(before);
        if (descriptor != -1)
            return {descriptor, 0, false};
        if (error != EEXIST || attempt == 99)
            return {-1, error, false};
    }
}

Committed commitReplacement(int descriptor)
{
    // On the disk before the name points at it, so that a crash soon after
    // cannot leave an empty file where the earlier one stood.
    int error = fsync(descriptor) != 0 && errno != EINVAL ? errno : 0;
    if (close(descriptor) != 0 && error == 0)
        error = errno;
    if (error == 0) {
        sigset_t before = holdEndingSignals();
        if (rename(temporaryName, finalName.c_str()) == 0)
            temporaryExists = 0;
        else
            error = errno;
        releaseEndingSignals(before);
    }
    if (error != 0)
        removeTemporary();
    return {error, false};
}

void discardReplacement(int descriptor)
{
    close(descriptor);
    removeTemporary();
}
