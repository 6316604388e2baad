#pragma once

// Called once at start. A console whose reader has gone and a file grown past
// its size limit become write errors instead of killing the process. An
// interrupt, hangup or termination ends the process by that same signal, as
// the shell that sent it expects, or where the system would ignore that
// signal (process 1 of a PID namespace), with the status a shell gives it.
void prepareEndings();

// Held by the save while the file takes its name or is rewritten in place: an
// ending that comes meanwhile (a signal, a console control event) lands only
// once releaseEndings is called.
void holdEndings();
void releaseEndings();
