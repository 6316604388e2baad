#pragma once

#include "platform/text_encoding.h"

#include <span>
#include <string_view>

// The results file takes its name only once the run has completed it: until
// then an earlier file of that name stays exactly as it was, and however the
// run ends, nothing is left beside it but, after a kill at the one wrong
// instant, a hidden file that the next run removes. The file that takes the
// name keeps what its owner set on the earlier one; where a new file moved
// over the name could not keep it, the complete content is written into the
// earlier file itself, though never through a link that someone else may have
// put there. A failure of the system (a full disk, an I/O error) fails the
// save and leaves the earlier file whole. Error numbers are the system's, as
// systemMessage names them.

// Where the run writes the file's content, or why it cannot.
struct Prepared {
    int descriptor;  // -1 when no content's file could be prepared
    int error;       // then the reason
    bool unwritable; // the reason is that the file at the name is one the runner could not write
};

// Prepares the content's file for the results file of the given name in the
// working directory, the name to be stored in nameEncoding. Only one may be
// prepared at a time.
Prepared prepareReplacement(std::string_view utf8Name, TextEncoding nameEncoding);

// Removes from the working directory the content files that runs ended
// while saving (killed, or the power cut) left beside the results files of
// the given names. A file that a running program holds is left alone.
void removeLeftovers(std::span<const char* const> utf8Names, TextEncoding nameEncoding);

// What became of the complete content.
struct Committed {
    int error;                // 0 once the content stands under the name, else the reason it does not
    bool damaged = false;     // the failure came while the earlier file was being rewritten in place, which may now hold neither
    bool unconfirmed = false; // the content stands under the name, but the disk did not confirm it: error tells why
    bool notCreated = false;  // the file to take the name could not be created: error tells why
};

// Puts the complete content under the name and releases the descriptor.
Committed commitReplacement(int descriptor);

// Releases the descriptor and drops the content; the name is left as it was.
void discardReplacement(int descriptor);
