/*
 * Converts UTF-8 text with a single iconv call, throwing when the character set is unknown or the
 * call fails, and looks up the loaded converter module in the process's memory map.
 */
#include "support/iconv_reference.h"

#include <fstream>
#include <iconv.h>
#include <stdexcept>

std::string iconvTo(const char* codeset, const std::string& utf8)
{
    iconv_t descriptor = iconv_open(codeset, "UTF-8");
    if (descriptor == reinterpret_cast<iconv_t>(-1)) // NOLINT(performance-no-int-to-ptr): iconv_open's failure value
        throw std::runtime_error(std::string("iconv knows no ") + codeset);
    // CP932 takes at most two bytes per character, and one for ASCII, so this is room enough; a
    // three-byte kana gets 7 bytes, uses 2 and leaves 5 to trim.
    std::string converted(utf8.size() * 2 + 1, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* out = converted.data();
    std::size_t outLeft = converted.size();
    std::size_t result = iconv(descriptor, &in, &inLeft, &out, &outLeft);
    iconv_close(descriptor);
    if (result == static_cast<std::size_t>(-1))
        throw std::runtime_error(std::string("text not representable in ") + codeset);
    converted.resize(converted.size() - outLeft);
    return converted;
}

std::string iconvCp932(const std::string& utf8)
{
    return iconvTo("CP932", utf8);
}

std::string iconvModule(const char* codeset)
{
    // Held open during the search, since closing it may unload the module.
    iconv_t converter = iconv_open(codeset, "UTF-8");
    std::string module;
    std::ifstream maps("/proc/self/maps");
    std::string file = "/";
    file.append(codeset).append(".so");
    for (std::string line; module.empty() && std::getline(maps, line);) {
        // The fields before the path contain no slash, so the first one starts it.
        if (line.ends_with(file))
            module = line.substr(line.find('/'));
    }
    if (converter != reinterpret_cast<iconv_t>(-1)) // NOLINT(performance-no-int-to-ptr): iconv_open's failure value
        iconv_close(converter);
    return module;
}
