#pragma once

#include <filesystem>
#include <sys/types.h>

// Where the started program's standard output goes.
enum class ProgramConsole { file, devFull, closed, pipe };

struct ProgramProcess {
    pid_t pid;         // -1 when it could not be started
    int consoleReader; // read end of standard output when it is a pipe, else -1
};

// Starts the shipped program as a user would: in the working directory, under a
// UTF-8 locale, with the real clocks and the real pause. Standard input is read
// from inputFile and standard error goes to errorsFile; standard output goes to
// consoleFile, or where console says.
ProgramProcess startProgram(const std::filesystem::path& workingDirectory, const std::filesystem::path& inputFile,
                            const std::filesystem::path& errorsFile, ProgramConsole console,
                            const std::filesystem::path& consoleFile = {});

// Waits for the program to end and returns its wait status as waitpid gives it.
int waitForProgram(pid_t pid);
