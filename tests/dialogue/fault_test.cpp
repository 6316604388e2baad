// The shipped binary when its surroundings fail: standard output full or
// closed, the results file unwritable, an interrupt during the final pause.
#include "support/dialogue_harness.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Friday the 13th from 2000 to 2010: a short search with a results file.
const std::string answers = "0\n13\n5\n2000\n2010\n";
const std::string resultsFileName = "13日の金曜日検索結果.txt";
// The file's last line, code page 932 with CR LF line ends.
const std::string fileEnd = "\r\n\r\n--- Presented by Quorvel ---\r\n";

enum class Stdout { devNull, devFull, closed, pipe };

struct Child {
    pid_t pid;
    int consoleReader; // read end of standard output when it is a pipe, else -1
};

std::string readFile(const fs::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// The environment as it is, with the C locale, so that the console is UTF-8.
std::vector<std::string> childEnvironment()
{
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (std::strncmp(*variable, "LC_ALL=", 7) != 0)
            variables.emplace_back(*variable);
    variables.emplace_back("LC_ALL=C");
    return variables;
}

// Starts the binary in the directory, its input and standard error in files there.
Child start(const fs::path& directory, Stdout console)
{
    std::ofstream(directory / "input", std::ios::binary) << answers;
    std::string inputPath = (directory / "input").string();
    std::string errorPath = (directory / "errors").string();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inputPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    int pipeEnds[2] = {-1, -1};
    switch (console) {
    case Stdout::devNull:
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        break;
    case Stdout::devFull:
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
        break;
    case Stdout::closed:
        posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
        break;
    case Stdout::pipe:
        EXPECT_EQ(::pipe(pipeEnds), 0);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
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

    fs::path before = fs::current_path();
    fs::current_path(directory);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    fs::current_path(before);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0) << std::strerror(spawned);
    if (pipeEnds[1] != -1)
        close(pipeEnds[1]);
    return {pid, pipeEnds[0]};
}

int waitFor(pid_t pid)
{
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return status;
}

struct FaultCase {
    const char* name;
    Stdout console;
    bool fileIsDevFull; // the results file's name is a link to /dev/full
    std::string expectedErrors;
};

std::vector<FaultCase> faultCases()
{
    return {
        {"StandardOutputFull", Stdout::devFull, false,
         std::string("weekday-search: 標準出力に書き込めません: ") + std::strerror(ENOSPC) + "\n"},
        {"StandardOutputClosed", Stdout::closed, false,
         std::string("weekday-search: 標準出力に書き込めません: ") + std::strerror(EBADF) + "\n"},
        {"ResultsFileFull", Stdout::devNull, true,
         "weekday-search: 結果ファイル「" + resultsFileName + "」に書き込めません: " + std::strerror(ENOSPC) + "\n"},
    };
}

// Each failure ends the run with status 1 and exactly one message; the other
// channel is left whole, and console text never strays into the results file.
TEST(FaultTest, ReportsTheFailureOnceAndExitsWithOne)
{
    for (const FaultCase& fault : faultCases()) {
        SCOPED_TRACE(fault.name);
        fs::path directory = makeTemporaryDirectory();
        if (fault.fileIsDevFull)
            fs::create_symlink("/dev/full", directory / resultsFileName);

        int status = waitFor(start(directory, fault.console).pid);

        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(readFile(directory / "errors"), fault.expectedErrors);
        if (!fault.fileIsDevFull) {
            std::string file = readFile(directory / resultsFileName);
            EXPECT_TRUE(file.ends_with(fileEnd));
            for (std::size_t at = file.find('\n'); at != std::string::npos; at = file.find('\n', at + 1))
                ASSERT_TRUE(at > 0 && file[at - 1] == '\r') << "a bare line feed, console text, at byte " << at;
        }
        fs::remove_all(directory);
    }
}

// The results file is complete by the time the closing message shows, so an
// interrupt during the pause that follows loses nothing.
TEST(InterruptTest, DuringTheFinalPauseLeavesACompleteResultsFile)
{
    fs::path directory = makeTemporaryDirectory();
    Child child = start(directory, Stdout::pipe);
    ASSERT_NE(child.consoleReader, -1);

    const std::string saving = "検索結果の保存と終了処理中";
    std::string console;
    char buffer[4096];
    while (console.find(saving) == std::string::npos) {
        ssize_t got = read(child.consoleReader, buffer, sizeof buffer);
        if (got <= 0)
            break;
        console.append(buffer, static_cast<std::size_t>(got));
    }
    ASSERT_NE(console.find(saving), std::string::npos) << console;
    kill(child.pid, SIGINT);
    waitFor(child.pid);
    close(child.consoleReader);

    EXPECT_TRUE(readFile(directory / resultsFileName).ends_with(fileEnd));
    fs::remove_all(directory);
}

} // namespace
