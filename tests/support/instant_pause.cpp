// Put in front of the shipped program by the tests that run it, so that none
// of them waits out the closing pause: the pause is the program's only sleep,
// and here it ends at once. Everything else the program does is its own.
#include <time.h>

extern "C" int nanosleep(const timespec* /*requested*/, timespec* remaining)
{
    if (remaining != nullptr)
        *remaining = timespec{};
    return 0;
}
