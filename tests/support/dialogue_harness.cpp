#include "support/dialogue_harness.h"

#include "dialogue/run.h"
#include "support/iconv_cp932.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

std::string memoryStreamText(char* buffer, std::size_t size)
{
    std::string text(buffer != nullptr ? buffer : "", size);
    std::free(buffer);
    return text;
}

} // namespace

std::string readFile(const fs::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

fs::path makeTemporaryDirectory()
{
    std::string pattern = (fs::temp_directory_path() / "weekday-search-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary directory");
    return pattern;
}

DialogueRun runDialogueIn(const fs::path& directory, const std::string& input, TextEncoding consoleEncoding)
{
    fs::path before = fs::current_path();
    fs::current_path(directory);

    std::string inputCopy = input;
    std::FILE* in = inputCopy.empty() ? std::fopen("/dev/null", "r")
                                      : fmemopen(inputCopy.data(), inputCopy.size(), "r");
    char* consoleBuffer = nullptr;
    std::size_t consoleSize = 0;
    char* errorBuffer = nullptr;
    std::size_t errorSize = 0;
    std::FILE* console = open_memstream(&consoleBuffer, &consoleSize);
    std::FILE* errors = open_memstream(&errorBuffer, &errorSize);

    DialogueRun run{};
    run.status = runSearch(in, console, errors, consoleEncoding);
    std::fclose(in);
    std::fclose(console);
    std::fclose(errors);
    run.console = memoryStreamText(consoleBuffer, consoleSize);
    run.errors = memoryStreamText(errorBuffer, errorSize);
    for (const auto& entry : fs::directory_iterator(directory))
        run.files[entry.path().filename().string()] = entry.is_regular_file() ? readFile(entry.path()) : "";

    fs::current_path(before);
    return run;
}

DialogueRun runDialogue(const std::string& input, TextEncoding consoleEncoding)
{
    fs::path directory = makeTemporaryDirectory();
    DialogueRun run = runDialogueIn(directory, input, consoleEncoding);
    fs::remove_all(directory);
    return run;
}

std::string asResultsFileBytes(const std::string& utf8)
{
    std::string lines;
    for (char c : iconvCp932(utf8)) {
        if (c == '\n')
            lines += '\r';
        lines += c;
    }
    return lines;
}
