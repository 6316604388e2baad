#pragma once

// How a run may end, and what each ending leaves behind. The results file is
// written under a temporary name beside its own and moved over that name only
// when the run completes it; every other ending (end of input, a failed write,
// an interrupt, a hangup, a termination request) removes the temporary file, so
// an earlier results file stays exactly as it was.

// Called once at start. A console whose reader has gone and a file grown past
// its size limit become write errors instead of killing the process. An
// interrupt, hangup or termination removes the temporary file, then ends the
// process by that same signal, as the shell that sent it expects.
void prepareEndings();
