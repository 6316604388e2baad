#include "platform/text_encoding.h"

#include <cerrno>
#include <iconv.h>
#include <langinfo.h>

namespace {

// Opened once: every line of output passes through here. glibc's "CP932" is
// used because its "SHIFT_JIS" rejects characters such as the wave dash (81 60).
iconv_t toCp932()
{
    static iconv_t descriptor = iconv_open("CP932", "UTF-8");
    return descriptor;
}

} // namespace

TextEncoding consoleEncoding()
{
    return encodingOfCodeset(nl_langinfo(CODESET));
}

bool convertText(std::string_view utf8, TextEncoding target, std::string* converted)
{
    if (target == TextEncoding::utf8) {
        converted->assign(utf8);
        return true;
    }
    iconv_t descriptor = toCp932();
    // iconv_open reports failure as (iconv_t)-1.
    if (descriptor == reinterpret_cast<iconv_t>(-1)) // NOLINT(performance-no-int-to-ptr)
        return false;
    // No character takes more bytes in code page 932 than in UTF-8.
    converted->resize(utf8.size());
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* out = converted->data();
    std::size_t outLeft = converted->size();
    std::size_t result = iconv(descriptor, &in, &inLeft, &out, &outLeft);
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
    converted->resize(converted->size() - outLeft);
    return result != static_cast<std::size_t>(-1);
}

std::FILE* createFile(std::string_view utf8Name, TextEncoding nameEncoding)
{
    std::string name;
    if (!convertText(utf8Name, nameEncoding, &name)) {
        errno = EILSEQ;
        return nullptr;
    }
    return std::fopen(name.c_str(), "wb");
}

int writeEncoded(std::FILE* stream, TextEncoding encoding, std::string_view utf8)
{
    std::string bytes;
    if (!convertText(utf8, encoding, &bytes))
        return EILSEQ;
    return writeBytes(stream, bytes);
}
