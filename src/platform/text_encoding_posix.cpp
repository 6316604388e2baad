#include "platform/text_encoding.h"

#include <cerrno>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <poll.h>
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

// Opened once: every text of the output passes through here. glibc's "CP932"
// is used because its "SHIFT_JIS" rejects characters such as the wave dash (81 60).
const Converter& toCp932()
{
    static const Converter converter = [] {
        iconv_t descriptor = iconv_open("CP932", "UTF-8");
        // iconv_open reports failure as (iconv_t)-1.
        bool failed = descriptor == reinterpret_cast<iconv_t>(-1); // NOLINT(performance-no-int-to-ptr)
        return Converter{descriptor, failed ? whyNotOpened(errno) : 0};
    }();
    return converter;
}

} // namespace

TextEncoding consoleEncoding()
{
    return encodingOfCodeset(nl_langinfo(CODESET));
}

int convertText(std::string_view utf8, TextEncoding target, std::string* converted)
{
    if (target == TextEncoding::utf8) {
        converted->assign(utf8);
        return 0;
    }
    const Converter& converter = toCp932();
    if (converter.openError != 0)
        return converter.openError;
    // No character takes more bytes in code page 932 than in UTF-8.
    converted->resize(utf8.size());
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* out = converted->data();
    std::size_t outLeft = converted->size();
    std::size_t result = iconv(converter.descriptor, &in, &inLeft, &out, &outLeft);
    int error = result == static_cast<std::size_t>(-1) ? errno : 0;
    iconv(converter.descriptor, nullptr, nullptr, nullptr, nullptr);
    converted->resize(converted->size() - outLeft);
    return error;
}

int writeEncoded(int descriptor, TextEncoding encoding, std::string_view utf8)
{
    if (encoding == TextEncoding::utf8)
        return writeBytes(descriptor, utf8);
    std::string bytes;
    if (int error = convertText(utf8, encoding, &bytes))
        return error;
    return writeBytes(descriptor, bytes);
}

int writeBytes(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t written = write(descriptor, bytes.data(), bytes.size());
        if (written >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A non-blocking descriptor someone else set up: wait for room
            // rather than lose the text.
            pollfd room{descriptor, POLLOUT, 0};
            poll(&room, 1, -1);
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}
