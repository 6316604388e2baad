#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>
#include <sys/types.h>

// Where the started program's standard input comes from.
enum class ProgramInput {
    file,            // inputFile
    pipe,            // the test writes the answers when it wants, through inputWriter
    nonBlockingPipe, // the same, the program's end set non-blocking
    closed,
};

// Where the started program's standard output goes.
enum class ProgramConsole {
    file,            // consoleFile
    devFull,
    closed,
    pipe,            // read by the test through consoleReader
    nonBlockingPipe, // the same, the program's end set non-blocking
};

// Where the started program's standard error goes.
enum class ProgramErrors {
    file,    // errorsFile
    closed,
    console, // standard output's own, as 2>&1 leaves it
};

// A user the program runs as; the test must be root to start it so.
struct Runner {
    uid_t user;
    gid_t group;
    std::vector<gid_t> otherGroups;
};

struct ProgramSetup {
    std::filesystem::path workingDirectory;
    ProgramInput input;
    std::filesystem::path inputFile;
    ProgramConsole console;
    std::filesystem::path consoleFile;
    std::filesystem::path errorsFile;
    long long fileSizeLimit = -1;     // RLIMIT_FSIZE in bytes; -1 for none
    long long openFileLimit = -1;     // RLIMIT_NOFILE; -1 for none
    std::vector<std::string> environment = {"LC_ALL=C.UTF-8"}; // set over the test's own
    std::vector<std::string> arguments = {};                    // after the program's name
    std::optional<Runner> runner = {};                          // whom it runs as, when not the test's user
    bool firstOfPidNamespace = false; // the program is process 1 of a PID namespace of its own
    bool withoutUnnamedFiles = false; // opening an unnamed file (O_TMPFILE) fails as on a file system without them
    bool withoutLocks = false;        // every lock call fails with ENOLCK, as on NFS without its lock service
    std::optional<mode_t> creationMask = {}; // the umask it starts with, when not the test's
    std::vector<std::string> strace = {}; // when not empty, the program runs under strace with these options
    bool realPause = false;           // the closing pause lasts its three seconds, else it ends at once
    std::vector<std::string> preloaded = {}; // libraries put in front of the program besides the pause's (not with
                                             // the real pause)
    ProgramErrors errors = ProgramErrors::file;
    std::vector<int> ignoredSignals = {}; // ignored from the start, as nohup and a background job leave some
};

struct ProgramProcess {
    pid_t pid;         // -1 when it could not be started
    int consoleReader; // read end of standard output when it is a pipe, else -1
    int inputWriter;   // write end of standard input when it is a pipe, else -1
};

// Starts the shipped program as a user would: in the working directory, under a
// UTF-8 locale unless told otherwise, with the real clocks, and with no open
// descriptor but the three standard ones. Only its closing pause is cut short,
// unless the setup asks for the real one. When it cannot be started, errno
// tells why: EACCES for a runner who could not reach the temporary folders
// (whyOtherUsersCannotReachTemporaryFolders says why).
ProgramProcess startProgram(const ProgramSetup& setup);

// A copy of the file that every user may read and run, in a private
// temporary folder that only lets them through: the build tree may lie where
// another user cannot reach it (a clone in root's home, mode 0700). Made once
// per file name and removed when the test process exits; empty, errno
// telling why, when it cannot be made. startProgram runs the program from
// such a copy whenever a runner is given.
std::filesystem::path copyForOtherUsers(const std::filesystem::path& file);

// Why a program run as another user could not reach the folders the tests
// make under the system's temporary one, or empty when it can.
std::string whyOtherUsersCannotReachTemporaryFolders();

// Where strace is, for the cases that make a system call fail or end the
// run at one; empty where the machine has none.
std::string stracePath();

// Waits for the program to end and returns its wait status as waitpid gives
// it, or -1 when it has not ended within the time given and was killed.
int waitForProgram(pid_t pid, int timeoutSeconds = 60);

// What a process tells of itself in the file of /proc/PID given; empty once
// it is gone, which may be while it is read.
std::string processFile(pid_t pid, const std::string& file);

// The program that strace, as the given process, runs; 0 until it runs it
// (strace's own children, which try what the system lets it do, are not).
pid_t tracedProgram(pid_t strace);

// The same once a signal that strace delivered keeps it stopped, as opposed
// to one of the stops at each system call; 0 when it is not so within ten
// seconds or so.
pid_t programStoppedBy(pid_t strace);
