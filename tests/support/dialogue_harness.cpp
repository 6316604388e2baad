#include "support/dialogue_harness.h"

#include "dialogue/run.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iconv.h>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

std::string memoryStreamText(char* buffer, std::size_t size)
{
    std::string text(buffer != nullptr ? buffer : "", size);
    std::free(buffer);
    return text;
}

} // namespace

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
    iconv_t descriptor = iconv_open("CP932", "UTF-8");
    if (descriptor == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("iconv knows no CP932");
    std::string converted(utf8.size() * 2 + 1, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* out = converted.data();
    std::size_t outLeft = converted.size();
    std::size_t result = iconv(descriptor, &in, &inLeft, &out, &outLeft);
    iconv_close(descriptor);
    if (result == static_cast<std::size_t>(-1))
        throw std::runtime_error("text not representable in CP932");
    converted.resize(converted.size() - outLeft);
    std::string lines;
    for (char c : converted) {
        if (c == '\n')
            lines += '\r';
        lines += c;
    }
    return lines;
}
