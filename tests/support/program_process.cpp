#include "support/program_process.h"

#include "support/dialogue_harness.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The test's own environment with the given variables set over it.
std::vector<std::string> childEnvironment(const std::vector<std::string>& set)
{
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        std::string_view name(*variable, std::strcspn(*variable, "="));
        bool replaced = std::any_of(set.begin(), set.end(), [name](const std::string& setting) {
            return setting.starts_with(name) && setting.size() > name.size() && setting[name.size()] == '=';
        });
        if (!replaced)
            variables.emplace_back(*variable);
    }
    variables.insert(variables.end(), set.begin(), set.end());
    return variables;
}

// Puts a file opened as given at a descriptor of the child; false on failure.
bool openAt(int descriptor, const char* path, int flags)
{
    int opened = open(path, flags, 0644);
    if (opened == -1)
        return false;
    if (opened != descriptor) {
        dup2(opened, descriptor);
        close(opened);
    }
    return true;
}

std::string absolutePath(const fs::path& path)
{
    return path.empty() ? std::string() : fs::absolute(path).string();
}

// fork, or where asked, a clone whose child is process 1 of a new PID namespace.
pid_t startChild(bool firstOfPidNamespace)
{
    if (!firstOfPidNamespace)
        return fork();
    return static_cast<pid_t>(syscall(SYS_clone, CLONE_NEWPID | SIGCHLD, nullptr, nullptr, nullptr, nullptr));
}

// From here on the file system lacks what the setup says: every open of an
// unnamed file fails with EOPNOTSUPP, and every lock call with ENOLCK, as on
// NFS without its lock service. False when the filter cannot be set. Only the
// native system calls are looked at: the program makes no others.
bool refuseWhatTheFileSystemLacks(const ProgramSetup& setup)
{
    // O_TMPFILE includes O_DIRECTORY, which every opendir sets too.
    constexpr unsigned unnamedFile = O_TMPFILE & ~O_DIRECTORY;
    std::vector<sock_filter> filter = {BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
    if (setup.withoutUnnamedFiles) {
        filter.insert(filter.end(), {
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 0, 4),
            // The first half of the flags: on a little-endian machine the low one, which holds them all.
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
            BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, unnamedFile, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        });
    }
    if (setup.withoutLocks) {
        filter.insert(filter.end(), {
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fcntl, 0, 6),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, F_OFD_SETLK, 3, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, F_OFD_SETLKW, 2, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, F_SETLK, 1, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, F_SETLKW, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOLCK),
        });
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Takes on the runner's user and groups; false on failure.
bool becomeRunner(const Runner& runner)
{
    return setgroups(runner.otherGroups.size(), runner.otherGroups.data()) == 0 && setgid(runner.group) == 0
        && setuid(runner.user) == 0;
}

// The private folder that holds the copies for other users, once made.
fs::path& copiesFolder()
{
    static fs::path folder;
    return folder;
}

void removeCopies()
{
    std::error_code ignored;
    fs::remove_all(copiesFolder(), ignored);
}

} // namespace

fs::path copyForOtherUsers(const fs::path& file)
{
    fs::path& folder = copiesFolder();
    if (folder.empty()) {
        std::string pattern = (testFolder() / "weekday-search-copies-XXXXXX").string();
        // Others may pass through to a name they know, not list what is there.
        if (mkdtemp(pattern.data()) == nullptr || chmod(pattern.c_str(), 0711) != 0)
            return {};
        folder = pattern;
        std::atexit(removeCopies);
    }
    fs::path copy = folder / file.filename();
    std::error_code error;
    if (!fs::exists(copy) && !fs::copy_file(file, copy, error)) {
        errno = error.value();
        return {};
    }
    if (chmod(copy.c_str(), 0755) != 0)
        return {};
    return copy;
}

std::string whyOtherUsersCannotReachTemporaryFolders()
{
    std::error_code error;
    fs::path folder = fs::canonical(testFolder(), error);
    if (error)
        return "no temporary folder: " + error.message();
    for (fs::path at = folder;; at = at.parent_path()) {
        struct stat status {};
        if (stat(at.c_str(), &status) != 0 || (status.st_mode & S_IXOTH) == 0)
            return "other users cannot pass through " + at.string() + " to the temporary folders in "
                + folder.string() + " (TMPDIR chooses where they are made)";
        if (at == at.root_path())
            return "";
    }
}

std::string stracePath()
{
    for (const char* path : {"/usr/bin/strace", "/bin/strace"})
        if (access(path, X_OK) == 0)
            return path;
    return {};
}

ProgramProcess startProgram(const ProgramSetup& setup)
{
    // Another user runs a copy of the program and of the libraries put in
    // front of it, within its reach; where the temporary folders are not,
    // the start is refused with EACCES.
    if (setup.runner && !whyOtherUsersCannotReachTemporaryFolders().empty()) {
        errno = EACCES;
        return {-1, -1, -1};
    }
    fs::path shipped = setup.runner ? copyForOtherUsers(WEEKDAY_SEARCH_PATH) : fs::path(WEEKDAY_SEARCH_PATH);
    if (shipped.empty())
        return {-1, -1, -1};
    std::vector<std::string> libraries;
    for (std::string_view listed = WEEKDAY_SEARCH_PRELOAD; !listed.empty();) {
        std::string_view library = listed.substr(0, listed.find(' '));
        listed.remove_prefix(std::min(listed.size(), library.size() + 1));
        libraries.emplace_back(library);
    }
    libraries.insert(libraries.end(), setup.preloaded.begin(), setup.preloaded.end());
    std::string preload = "LD_PRELOAD=";
    for (const std::string& library : libraries) {
        fs::path path = setup.runner ? copyForOtherUsers(library) : fs::path(library);
        if (path.empty())
            return {-1, -1, -1};
        if (!preload.ends_with('='))
            preload += ' ';
        preload += path.string();
    }
    // Everything the child needs is made before the fork: after it, only
    // system calls.
    std::string program = fs::absolute(shipped).string();
    std::string directory = setup.workingDirectory.string();
    std::string inputPath = absolutePath(setup.inputFile);
    std::string consolePath = setup.console == ProgramConsole::devFull ? "/dev/full" : absolutePath(setup.consoleFile);
    std::string errorsPath = absolutePath(setup.errorsFile);
    // The program's alone: strace passes it on, and runs without it.
    std::vector<std::string> settings = setup.environment;
    if (!setup.realPause && setup.strace.empty())
        settings.push_back(preload);
    std::vector<std::string> variables = childEnvironment(settings);
    std::vector<char*> envp;
    envp.reserve(variables.size() + 1);
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<std::string> arguments;
    if (!setup.strace.empty()) {
        arguments.push_back(stracePath());
        arguments.insert(arguments.end(), setup.strace.begin(), setup.strace.end());
        if (!setup.realPause)
            arguments.insert(arguments.end(), {"-E", preload});
        // A build with the address sanitizer: its leak check cannot work
        // under a tracer, and says so.
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        std::string options = sanitizer != nullptr && *sanitizer != '\0' ? std::string(sanitizer) + ":" : "";
        arguments.insert(arguments.end(), {"-E", "ASAN_OPTIONS=" + options + "detect_leaks=0"});
        arguments.emplace_back("--");
    }
    arguments.push_back(program);
    arguments.insert(arguments.end(), setup.arguments.begin(), setup.arguments.end());
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int inputEnds[2] = {-1, -1};
    int consoleEnds[2] = {-1, -1};
    bool inputPipe = setup.input == ProgramInput::pipe || setup.input == ProgramInput::nonBlockingPipe;
    bool consolePipe = setup.console == ProgramConsole::pipe || setup.console == ProgramConsole::nonBlockingPipe;
    if ((inputPipe && pipe2(inputEnds, O_CLOEXEC) != 0) || (consolePipe && pipe2(consoleEnds, O_CLOEXEC) != 0))
        return {-1, -1, -1};
    // The flag belongs to the pipe's open file, which the child shares.
    if (setup.input == ProgramInput::nonBlockingPipe)
        fcntl(inputEnds[0], F_SETFL, O_NONBLOCK);
    if (setup.console == ProgramConsole::nonBlockingPipe)
        fcntl(consoleEnds[1], F_SETFL, O_NONBLOCK);

    // A program that ends early must not take the test with it when the test
    // answers it: writing to its input fails instead.
    std::signal(SIGPIPE, SIG_IGN);
    pid_t pid = startChild(setup.firstOfPidNamespace);
    if (pid == 0) {
        std::signal(SIGPIPE, SIG_DFL);
        bool ready = chdir(directory.c_str()) == 0;
        if (inputPipe)
            ready = ready && dup2(inputEnds[0], STDIN_FILENO) != -1;
        else if (setup.input == ProgramInput::closed)
            close(STDIN_FILENO);
        else
            ready = ready && openAt(STDIN_FILENO, inputPath.c_str(), O_RDONLY);
        if (consolePipe)
            ready = ready && dup2(consoleEnds[1], STDOUT_FILENO) != -1;
        else if (setup.console == ProgramConsole::closed)
            close(STDOUT_FILENO);
        else
            ready = ready && openAt(STDOUT_FILENO, consolePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
        if (setup.errors == ProgramErrors::console)
            ready = ready && dup2(STDOUT_FILENO, STDERR_FILENO) != -1;
        else if (setup.errors == ProgramErrors::closed)
            close(STDERR_FILENO);
        else
            ready = ready && openAt(STDERR_FILENO, errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
        for (int ignored : setup.ignoredSignals)
            std::signal(ignored, SIG_IGN);
        if (setup.creationMask)
            umask(*setup.creationMask);
        // Whatever the test's own runner left open stays out of the count.
        for (int inherited = 3; inherited < 1024; ++inherited)
            close(inherited);
        // Last, so that setting the child up is not held to them.
        const std::pair<int, long long> limits[] = {{RLIMIT_FSIZE, setup.fileSizeLimit},
                                                    {RLIMIT_NOFILE, setup.openFileLimit}};
        for (auto [resource, value] : limits) {
            rlimit limit{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
            ready = ready && (value < 0 || setrlimit(resource, &limit) == 0);
        }
        // Last: the files above are opened as the test's user.
        ready = ready && (!setup.runner || becomeRunner(*setup.runner));
        bool lacking = setup.withoutUnnamedFiles || setup.withoutLocks;
        ready = ready && (!lacking || refuseWhatTheFileSystemLacks(setup));
        if (ready)
            execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    int startError = errno;
    for (int end : {inputEnds[0], consoleEnds[1]})
        if (end != -1)
            close(end);
    if (pid == -1) {
        for (int end : {inputEnds[1], consoleEnds[0]})
            if (end != -1)
                close(end);
        errno = startError;
        return {-1, -1, -1};
    }
    return {pid, consoleEnds[0], inputEnds[1]};
}

int waitForProgram(pid_t pid, int timeoutSeconds)
{
    if (pid == -1)
        return -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    for (;;) {
        pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            return status;
        if (ended == -1)
            return -1;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string processFile(pid_t pid, const std::string& file)
{
    int descriptor = open(("/proc/" + std::to_string(pid) + "/" + file).c_str(), O_RDONLY | O_CLOEXEC);
    std::string text;
    char buffer[4096];
    for (ssize_t got = 1; descriptor != -1 && got > 0;) {
        got = read(descriptor, buffer, sizeof buffer);
        if (got > 0)
            text.append(buffer, static_cast<std::size_t>(got));
    }
    if (descriptor != -1)
        close(descriptor);
    return text;
}

pid_t tracedProgram(pid_t strace)
{
    std::string children = processFile(strace, "task/" + std::to_string(strace) + "/children");
    pid_t child = children.empty() ? 0 : std::stoi(children);
    return child != 0 && processFile(child, "comm") == "weekday-search\n" ? child : 0;
}

namespace {

// Whether a process stays stopped, as a signal that strace delivered left it,
// rather than passing through one of the stops at each system call. False
// when it has not stopped so within ten seconds.
bool staysStopped(pid_t pid)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto stoppedSince = std::chrono::steady_clock::time_point::max();
    while (std::chrono::steady_clock::now() < deadline) {
        std::string stat = processFile(pid, "stat");
        std::size_t state = stat.rfind(") ");
        bool stopped = state != std::string::npos && state + 2 < stat.size()
            && (stat[state + 2] == 't' || stat[state + 2] == 'T');
        auto now = std::chrono::steady_clock::now();
        if (!stopped)
            stoppedSince = std::chrono::steady_clock::time_point::max();
        else if (stoppedSince == std::chrono::steady_clock::time_point::max())
            stoppedSince = now;
        else if (now - stoppedSince > std::chrono::milliseconds(300))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

} // namespace

pid_t programStoppedBy(pid_t strace)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    pid_t program = 0;
    while (program == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        program = tracedProgram(strace);
    }
    return program > 0 && staysStopped(program) ? program : 0;
}
