#include "platform/streams.h"

#include <cerrno>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool sameStream(int first, int second)
{
    struct stat one {};
    struct stat other {};
    return fstat(first, &one) == 0 && fstat(second, &other) == 0 && one.st_dev == other.st_dev
        && one.st_ino == other.st_ino;
}

int readByte(std::FILE* stream)
{
    for (;;) {
        int c = std::getc(stream);
        if (c != EOF || std::ferror(stream) == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return c;
        // A non-blocking descriptor someone else set up: wait for input rather
        // than take its absence for an error.
        std::clearerr(stream);
        pollfd input{fileno(stream), POLLIN, 0};
        poll(&input, 1, -1);
    }
}

// A C library that fails a read without saying why still failed it.
int lastReadError()
{
    return errno != 0 ? errno : EIO;
}
