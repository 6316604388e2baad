// The shipped binary when its surroundings fail: standard output full or
// closed, the results file unwritable, an interrupt during the final pause.
#include "support/dialogue_harness.h"
#include "support/program_process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Friday the 13th from 2000 to 2010: a short search with a results file.
const std::string answers = "0\n13\n5\n2000\n2010\n";
const std::string resultsFileName = "13日の金曜日検索結果.txt";
// The file's last line, code page 932 with CR LF line ends.
const std::string fileEnd = "\r\n\r\n--- Presented by Quorvel ---\r\n";

// Starts the binary in the directory, its input and standard error in files there.
ProgramProcess start(const fs::path& directory, ProgramConsole console, const fs::path& consoleFile = {})
{
    std::ofstream(directory / "input", std::ios::binary) << answers;
    return startProgram(directory, directory / "input", directory / "errors", console, consoleFile);
}

struct FaultCase {
    const char* name;
    ProgramConsole console;
    bool fileIsDevFull; // the results file's name is a link to /dev/full
    std::string expectedErrors;
};

std::vector<FaultCase> faultCases()
{
    return {
        {"StandardOutputFull", ProgramConsole::devFull, false,
         std::string("weekday-search: 標準出力に書き込めません: ") + std::strerror(ENOSPC) + "\n"},
        {"StandardOutputClosed", ProgramConsole::closed, false,
         std::string("weekday-search: 標準出力に書き込めません: ") + std::strerror(EBADF) + "\n"},
        {"ResultsFileFull", ProgramConsole::file, true,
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

        int status = waitForProgram(start(directory, fault.console, "/dev/null").pid);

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
    ProgramProcess child = start(directory, ProgramConsole::pipe);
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
    waitForProgram(child.pid);
    close(child.consoleReader);

    EXPECT_TRUE(readFile(directory / resultsFileName).ends_with(fileEnd));
    fs::remove_all(directory);
}

} // namespace
