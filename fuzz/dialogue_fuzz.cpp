// Runs the whole dialogue on arbitrary input. The first byte picks the console
// encoding (UTF-8, code page 932 or EUC-JP) and the size of the output's
// blocks, the rest is standard input. Every run must end with status 0 or 1,
// without a sanitizer report, and write no more than the largest search plus
// what the rejected answers in the input can add.
#include "dialogue/texts.h"
#include "platform/text_encoding_posix.h"
#include "support/dialogue_harness.h"
#include "support/scripted_time_services.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// A full 1000 to 9999 search writes about half a megabyte to each channel.
constexpr std::size_t largestSearchBytes = 2 * 1024 * 1024;
// No prompt and rejection message pair is near this long; each needs at least
// one byte of input.
constexpr std::size_t bytesPerInputByte = 256;

fs::path workingDirectory;

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "dialogue_fuzz: %s\n", what);
        std::abort();
    }
}

void removeWorkingDirectory()
{
    std::error_code ignored;
    fs::remove_all(workingDirectory, ignored);
}

} // namespace

// Every run writes its results file into one directory of its own, made once.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    workingDirectory = makeTemporaryDirectory();
    std::atexit(removeWorkingDirectory);
    // The console in the locale's own character set is EUC-JP.
    require(consoleEncodingFor("EUC-JP", texts::all) == TextEncoding::locale, "no EUC-JP converter");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const TextEncoding encodings[] = {TextEncoding::utf8, TextEncoding::cp932, TextEncoding::locale};
    TextEncoding encoding = encodings[data[0] % 3];
    std::size_t blockSize = std::size_t{1} << (data[0] / 3 % 16);
    scriptClocks({}, {});
    DialogueRun run = runDialogueIn(workingDirectory, std::string(reinterpret_cast<const char*>(data) + 1, size - 1),
                                    encoding, blockSize);

    require(run.status == 0 || run.status == 1, "exit status neither 0 nor 1");
    std::size_t bound = largestSearchBytes + bytesPerInputByte * size;
    require(run.console.size() <= bound, "too much console output");
    require(run.errors.size() <= 1024, "too much on standard error");
    for (const auto& [name, bytes] : run.files)
        require(bytes.size() <= bound, "results file too large");
    return 0;
}
