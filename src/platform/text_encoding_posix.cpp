#include "platform/text_encoding_posix.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <iconv.h>
#include <initializer_list>
#include <langinfo.h>
#include <unistd.h>

namespace {

struct Converter {
    iconv_t descriptor;
    int openError; // errno of a failed iconv_open, else 0
};

// glibc loads a converter as a module and reports any failure to load it as
// EINVAL, also when the cause was that no file descriptor was left for it.
int whyNotOpened(int error)
{
    if (error != EINVAL)
        return error;
    int probe = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (probe == -1)
        return errno == EMFILE || errno == ENFILE ? errno : error;
    close(probe);
    return error;
}

Converter openConverter(const char* to, const char* from)
{
    iconv_t descriptor = iconv_open(to, from);
    // iconv_open reports failure as (iconv_t)-1.
    bool failed = descriptor == reinterpret_cast<iconv_t>(-1); // NOLINT(performance-no-int-to-ptr)
    return {descriptor, failed ? whyNotOpened(errno) : 0};
}

// Opened once: every block of output passes through here. glibc's "CP932" is
// used because its "SHIFT_JIS" rejects characters such as the wave dash (81 60).
const Converter& cp932Converter()
{
    static const Converter converter = [] {
        Converter opened = openConverter("CP932", "UTF-8");
        // The C library always has this conversion: what failed is loading it.
        if (opened.openError == EINVAL)
            opened.openError = ELIBACC;
        return opened;
    }();
    return converter;
}

// The converter for a console in its locale's own character set, when that is
// neither UTF-8 nor Shift-JIS.
Converter localeConverter{reinterpret_cast<iconv_t>(-1), EINVAL}; // NOLINT(performance-no-int-to-ptr)

void closeLocaleConverter()
{
    if (localeConverter.openError == 0)
        iconv_close(localeConverter.descriptor);
    localeConverter = {reinterpret_cast<iconv_t>(-1), EINVAL}; // NOLINT(performance-no-int-to-ptr)
}

bool isNamed(std::string_view codeset, std::initializer_list<std::string_view> names)
{
    return std::any_of(names.begin(), names.end(), [codeset](std::string_view name) {
        return std::equal(codeset.begin(), codeset.end(), name.begin(), name.end(), [](char x, char y) {
            return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
        });
    });
}

bool isUtf8(std::string_view codeset)
{
    return isNamed(codeset, {"UTF-8", "UTF8"});
}

bool isShiftJis(std::string_view codeset)
{
    return isNamed(codeset, {"SHIFT_JIS", "SJIS", "CP932", "WINDOWS-31J"});
}

int convertWith(const Converter& converter, std::string_view utf8, std::string* converted)
{
    if (converter.openError != 0)
        return converter.openError;
    // Room for the text as it is and then some; more where a character set
    // takes more bytes than UTF-8.
    converted->resize(utf8.size() + utf8.size() / 2 + 16);
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    std::size_t done = 0;
    for (;;) {
        char* out = converted->data() + done;
        std::size_t outLeft = converted->size() - done;
        std::size_t result = iconv(converter.descriptor, &in, &inLeft, &out, &outLeft);
        done = converted->size() - outLeft;
        if (result == static_cast<std::size_t>(-1) && errno == E2BIG) {
            converted->resize(converted->size() * 2);
            continue;
        }
        converted->resize(done);
        if (result != static_cast<std::size_t>(-1))
            return 0;
        int error = errno;
        iconv(converter.descriptor, nullptr, nullptr, nullptr, nullptr);
        return error;
    }
}

} // namespace

TextEncoding consoleEncodingFor(std::string_view codeset, std::span<const char* const> texts)
{
    if (isUtf8(codeset))
        return TextEncoding::utf8;
    TextEncoding encoding = TextEncoding::cp932;
    if (!isShiftJis(codeset)) {
        closeLocaleConverter();
        localeConverter = openConverter(std::string(codeset).c_str(), "UTF-8");
        encoding = TextEncoding::locale;
    }
    std::string converted;
    for (const char* text : texts) {
        if (convertText(text, encoding, &converted) != 0) {
            closeLocaleConverter();
            return TextEncoding::utf8;
        }
    }
    return encoding;
}

TextEncoding consoleEncoding(std::span<const char* const> texts)
{
    return consoleEncodingFor(nl_langinfo(CODESET), texts);
}

int convertText(std::string_view utf8, TextEncoding target, std::string* converted)
{
    if (target == TextEncoding::utf8) {
        converted->assign(utf8);
        return 0;
    }
    return convertWith(target == TextEncoding::cp932 ? cp932Converter() : localeConverter, utf8, converted);
}

int convertFromLocale(std::string_view text, std::string* utf8)
{
    const char* codeset = nl_langinfo(CODESET);
    if (isUtf8(codeset)) {
        utf8->assign(text);
        return 0;
    }
    // Only the odd message needs this: a converter of its own, opened and closed each time.
    Converter converter = openConverter("UTF-8", isShiftJis(codeset) ? "CP932" : codeset);
    int error = convertWith(converter, text, utf8);
    if (converter.openError == 0)
        iconv_close(converter.descriptor);
    return error;
}
