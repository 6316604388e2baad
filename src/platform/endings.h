#pragma once

#include "platform/text_encoding.h"

#include <string_view>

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

// Creates the temporary file for the results file of the given name in the
// working directory, the name stored in nameEncoding, with the permissions a
// plain create gives. Returns its descriptor, or -1 with errno set: EISDIR when
// a directory stands at the name. Only one may exist at a time.
int createReplacement(std::string_view utf8Name, TextEncoding nameEncoding);

// Closes the complete temporary file and moves it over the name, replacing
// whatever stands there. Returns 0, or the errno of the failure, in which case
// the temporary file is removed and the name left as it was.
int commitReplacement(int descriptor);

// Closes and removes the temporary file; the name is left as it was.
void discardReplacement(int descriptor);
