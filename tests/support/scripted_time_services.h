#pragma once

#include "platform/time_services.h"

#include <cstdint>
#include <vector>

// Tests link these clocks and pause instead of the real ones. Each call of a
// clock takes the next scripted reading; once they run out, it repeats the last
// (a zero reading when none was scripted).
void scriptClocks(std::vector<TimeRecord> localTimes, std::vector<std::uint32_t> ticks);

// The pauses asked for since the clocks were last scripted, in milliseconds.
const std::vector<std::uint32_t>& requestedPauses();
