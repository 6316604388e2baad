#pragma once

#include "dialogue/format.h"
#include "platform/text_encoding.h"

#include <cstddef>
#include <string>
#include <vector>

// Copies are made this much at a time, whatever their length, where a piece
// is shorter: the compiler makes a few moves of them rather than a call.
inline constexpr std::size_t copyStep = 16;

// What a channel's texts are made into: its encoding and line ends.
struct ChannelForm {
    TextEncoding encoding;
    bool crLf; // each line feed goes out as CR LF
};

// A fixed text made ready for one channel: its literals converted once into
// the channel's encoding, line ends set.
struct PreparedText {
    std::string bytes; // the literals one after the other, with room to copy past the last
    std::size_t literalEnd[maxConversions + 1];
    int error;         // errno of a literal that could not be converted, else 0
    std::size_t lineFeedsAdded; // the CRs before the literals' line feeds, counted with the text in UTF-8
};

// A literal of a direct text in each channel's encoding, each in a copy step
// of its own, and the number after it: what the line's pass reads in turn.
struct DirectPiece {
    char literals[2][copyStep];
    char padding[copyStep]; // the number's padding bytes
    unsigned char literalSizes[2];
    unsigned char width;
    bool zeroPadded;
};

// A fixed text made ready for both channels. A direct one is not empty, its
// literals converted in both encodings and each fitting in a copy step, and
// it holds numbers of type int only: its line is made in one pass of
// fixed-size copies.
struct PreparedFormat {
    const char* format; // the text it was made from, known by its address
    ParsedFormat parsed;
    PreparedText channels[2]; // the console's, then the file's, as in every pair here
    bool direct;
    DirectPiece pieces[maxConversions + 1]; // a direct text's, the last without a number
    bool lineOpen; // a direct text does not end its line
};

// The formats used so far, each made ready the first time.
struct PreparedFormats {
    std::vector<PreparedFormat> formats;
    const PreparedFormat* last; // the last one used: most texts come again at once, the search's line above all
};

// The format made ready for the two channels' forms, the first time it is used.
[[gnu::cold]] const PreparedFormat& findPrepared(PreparedFormats* prepared, const char* format,
                                                 const ChannelForm (&forms)[2]);
