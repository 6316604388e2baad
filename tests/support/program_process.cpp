#include "support/program_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The environment as it is, with a UTF-8 locale, so that the console is UTF-8.
std::vector<std::string> childEnvironment()
{
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (std::strncmp(*variable, "LC_ALL=", 7) != 0)
            variables.emplace_back(*variable);
    variables.emplace_back("LC_ALL=C.UTF-8");
    return variables;
}

} // namespace

ProgramProcess startProgram(const fs::path& workingDirectory, const fs::path& inputFile, const fs::path& errorsFile,
                            ProgramConsole console, const fs::path& consoleFile)
{
    std::string inputPath = fs::absolute(inputFile).string();
    std::string errorsPath = fs::absolute(errorsFile).string();
    std::string consolePath = consoleFile.empty() ? "" : fs::absolute(consoleFile).string();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inputPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int pipeEnds[2] = {-1, -1};
    switch (console) {
    case ProgramConsole::file:
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, consolePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        break;
    case ProgramConsole::devFull:
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
        break;
    case ProgramConsole::closed:
        posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
        break;
    case ProgramConsole::pipe:
        if (::pipe(pipeEnds) == 0) {
            posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
            posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
            posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
        }
        break;
    }

    std::vector<std::string> variables = childEnvironment();
    std::vector<char*> envp;
    envp.reserve(variables.size() + 1);
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string program = fs::absolute(WEEKDAY_SEARCH_PATH).string();
    char* argv[] = {program.data(), nullptr};

    // The child starts in the directory it is spawned from.
    fs::path before = fs::current_path();
    fs::current_path(workingDirectory);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
        pid = -1;
    fs::current_path(before);
    posix_spawn_file_actions_destroy(&actions);
    if (pipeEnds[1] != -1)
        close(pipeEnds[1]);
    return {pid, pipeEnds[0]};
}

int waitForProgram(pid_t pid)
{
    int status = 0;
    if (pid == -1 || waitpid(pid, &status, 0) != pid)
        return -1;
    return status;
}
