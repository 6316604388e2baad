#pragma once

// The save of the results file: the content is written into a file of its
// own, which takes the name only once the run has completed it. The calling
// sequence:
//
// - prepareSave, as the run starts, looks at the name and gives the
//   descriptor that the content is written to;
// - the run writes the content there as it goes, all but its last bytes;
// - removeLeftovers, as the run ends, clears away what runs killed while
//   saving left beside the results files;
// - commitSave then writes the last bytes and puts the content under the
//   name: once the content is complete, it takes the name whatever ending
//   comes. Instead, at any point, discardSave drops it, for a run that ends
//   early or whose writes failed. Either releases the descriptor.
//
// What the save leaves (a run that ends before it, or in the pause after it,
// is told in dialogue/run.h):
//
// How the save ends    | at the name afterwards       | beside it          | status
// ---------------------+------------------------------+--------------------+-------------
// it completes         | the new file                 | nothing            | 0
// Ctrl+C or another    | the new file, or the earlier | nothing            | the signal's
//   signal inside the  |   one where the save failed: |                    |
//   save               |   it lands once one stands   |                    |
// kill -9 inside an    | the earlier file or the new  | at most one hidden | 137
//   ordinary save      |   one                        |   file, which the  |
//                      |                              |   next run removes |
// kill -9 inside a     | the earlier file, the new    | nothing            | 137
//   rewrite in place   |   one, or killed inside or   |                    |
//                      |   between its writes or      |                    |
//                      |   before its cut, a mix      |                    |
// a power cut          | as after kill -9, and during | as after kill -9   | -
//                      |   a rewrite in place any mix |                    |
// a full disk          | the earlier file, whole      | nothing            | 1
// an I/O error         | the earlier file, whole;     | nothing            | 1
//                      |   inside a rewrite in place  |                    |
//                      |   maybe neither, and the     |                    |
//                      |   message says so            |                    |
// a link, hard or      | the new file; the file the   | nothing            | 0
//   symbolic, another  |   link leads to is left      |                    |
//   user planted at    |   untouched                  |                    |
//   the name           |                              |                    |
//
// On Windows a signal is a console control event, ending with
// STATUS_CONTROL_C_EXIT, and the hidden file is the content's own file. A
// file with other names there is always rewritten in place, link planted or
// not: Windows does not say who made a name.
// A failure that leaves the name as it was also fails the run: status 1 and
// one line on standard error with the system's reason. The new file keeps
// what its owner set on the earlier one; where a move over the name could
// not keep it, the earlier file is rewritten in place, though never through
// a link that someone else may have put there.

#include "platform/text_encoding.h"

#include <span>
#include <string_view>

// Which step of the save failed; the run tells each in its own words.
enum class SaveStep {
    none,    // nothing failed
    create,  // no file could be had for the content, or the name could not be examined when the run started
    write,   // the content could not be written, or could not take the name; or the file at the name is one
             // the runner may not write
    rewrite, // failed while the earlier file was being rewritten in place, which may now hold neither
    confirm, // the content stands under the name, but the disk did not confirm it
};

struct SaveOutcome {
    int error;     // 0, or the errno (as systemMessage names it) of the failure
    SaveStep step; // SaveStep::none exactly when error is 0
};

// Prepares the content's file for the results file of the given name in the working directory, the name
// to be stored in nameEncoding. Returns the descriptor the run writes the content to, or -1 with *failure
// set. Only one may be prepared at a time.
int prepareSave(std::string_view utf8Name, TextEncoding nameEncoding, SaveOutcome* failure);

// Writes the content's last bytes, puts the complete content under the name and releases the descriptor.
SaveOutcome commitSave(int descriptor, std::string_view lastBytes);

// Releases the descriptor and drops the content; the name is left as it was.
void discardSave(int descriptor);

// Removes from the working directory what runs killed while saving left beside the results files of the
// given names. A file that a running program holds is left alone.
void removeLeftovers(std::span<const char* const> utf8Names, TextEncoding nameEncoding);
