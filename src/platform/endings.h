#pragma once

// Called once at start. A console whose reader has gone and a file grown past
// its size limit become write errors instead of killing the process. An
// interrupt, hangup or termination ends the process by that same signal, as
// the shell that sent it expects, or where the system would ignore that
// signal (process 1 of a PID namespace), with the status a shell gives it.
void prepareEndings();

// Held by the save over the whole of its commit, from the writing of the
// content's last bytes to the release of its descriptor: an ending that comes
// meanwhile (a signal handled above, a console control event) lands only once
// releaseEndings is called. On Windows the commit takes in a wait of up to two
// seconds for a file another program holds, and an ending waits as long.
void holdEndings();
void releaseEndings();
