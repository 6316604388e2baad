// Put in front of the shipped program by the test of a leap second: the wall
// clock stands half way through the leap second that ended 2016, as a system
// whose clock counts leap seconds (a right/ time zone) reads it.
#include <dlfcn.h>
#include <time.h>

extern "C" int clock_gettime(clockid_t clock, timespec* now)
{
    if (clock == CLOCK_REALTIME) {
        // On a clock that counts leap seconds, 23:59:59 of 2016-12-31 (POSIX
        // time 1483228799) comes 26 of them later, and the 27th follows it.
        now->tv_sec = 1483228799 + 26 + 1;
        now->tv_nsec = 500000000;
        return 0;
    }
    static auto* real = reinterpret_cast<int (*)(clockid_t, timespec*)>(dlsym(RTLD_NEXT, "clock_gettime"));
    return real(clock, now);
}
