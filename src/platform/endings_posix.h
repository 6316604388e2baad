#pragma once

#include <signal.h>

// What the replacement of the results file and the handling of the ending
// signals agree on. The content has no name while the run writes it, so an
// ending signal finds nothing to remove then. Only at completion does a name
// of the run's own exist: the hidden one the content takes before it is moved
// over the results file's, or a file created at the end to receive the
// content; and only then is an earlier file rewritten in place. The
// replacement holds the ending signals over those few steps: one that comes
// meanwhile lands once the name holds either what it held before or the
// complete file, with nothing beside it. So the handler never has anything to
// remove and only ends the process. A kill, which nothing holds back, may
// leave the hidden file; the next run removes it.

// Holds back every signal whose default action ends the process and that
// comes from outside it; returns the mask to restore.
sigset_t holdEndingSignals();

// Restores the mask: a signal held back meanwhile is handled now.
void releaseEndingSignals(const sigset_t& before);
