// Put in front of the shipped program by the cases that start it with no
// descriptor left to open, as a process given too many by its parent, or on
// a system whose file table is full: once its libraries are loaded, every
// descriptor its limit allows is taken.
#include <fcntl.h>

namespace {

[[gnu::constructor]] void takeEveryDescriptor()
{
    while (open("/dev/null", O_RDONLY | O_CLOEXEC) != -1) {
    }
}

} // namespace

// A build with the address sanitizer checks for leaks as it ends, which
// takes descriptors of its own: there are none.
extern "C" int __lsan_is_turned_off() // NOLINT(bugprone-reserved-identifier,readability-identifier-naming): the sanitizer's own name
{
    return 1;
}
