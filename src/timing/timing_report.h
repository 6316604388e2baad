#pragma once

#include "dialogue/output.h"
#include "platform/time_services.h"

#include <cstdint>

// Prints when the search started and ended by the wall clock, how long it
// took by the tick counter, and a warning when the two clocks disagree, on the
// console and in the results file (on the console alone when the file could
// not be made). Prints nothing when a record is missing. The ticks are 32-bit
// counter readings widened to 64 bits.
void printTimingReport(std::int64_t startTick, std::int64_t endTick, const TimeRecord* startRecord,
                       const TimeRecord* endRecord, Output* output);
