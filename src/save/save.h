#pragma once

#include "platform/text_encoding.h"

#include <span>
#include <string_view>

// Which step of the save failed; the run tells each in its own words.
enum class SaveStep {
    none,    // nothing failed
    create,  // no file could be had for the content, or the name could not be examined when the run
             // started (today's Prepared without `unwritable`, and Committed::notCreated)
    write,   // the content could not be written, or could not take the name; or the file at the name is one
             // the runner may not write (today's `unwritable` at prepare, and every other commit failure)
    rewrite, // failed while the earlier file was being rewritten in place, which may now hold neither
             // (today's Committed::damaged)
    confirm, // the content stands under the name, but the disk did not confirm it (Committed::unconfirmed)
};

struct SaveOutcome {
    int error;     // 0, or the errno (as systemMessage names it) of the failure
    SaveStep step; // SaveStep::none exactly when error is 0
};

// Prepares the content's file for the results file of the given name in the working directory, the name
// to be stored in nameEncoding. Returns the descriptor the run writes the content to, or -1 with *failure
// set. Only one may be prepared at a time.
int prepareSave(std::string_view utf8Name, TextEncoding nameEncoding, SaveOutcome* failure);

// Puts the complete content under the name and releases the descriptor.
SaveOutcome commitSave(int descriptor);

// Releases the descriptor and drops the content; the name is left as it was.
void discardSave(int descriptor);

// Removes from the working directory what runs killed while saving left beside the results files of the
// given names. A file that a running program holds is left alone.
void removeLeftovers(std::span<const char* const> utf8Names, TextEncoding nameEncoding);
