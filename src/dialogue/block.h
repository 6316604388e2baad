#pragma once

#include "dialogue/output.h"

#include <cstddef>

// A channel's block as both ways of adding a text to it use it: room made at
// its end, and the text settled there.

inline bool isOpen(const Channel& channel)
{
    return channel.descriptor != -1 && channel.error == 0;
}

// Seldom needed: the block holds the longest text in UTF-8, which few
// encodings make longer.
[[gnu::cold]] void growBlock(Channel* channel, std::size_t needed);

// Room in the block for this many more bytes, and for a copy step past them.
inline char* roomFor(Channel* channel, std::size_t size)
{
    std::size_t needed = channel->filled + size + copyStep;
    if (needed > channel->block.size())
        growBlock(channel, needed);
    return channel->block.data() + channel->filled;
}

// Sends on what came before the text from byte start on, and keeps the text.
[[gnu::cold]] void sendBefore(Channel* channel, std::size_t start, std::size_t room);

// Settles a text just written at the block's end, from byte start on: the
// block is sent on before it when it might not have fitted, and after it when
// it is full, as though it had waited in UTF-8. Room is what the text might
// take counted so, added what it does take. Twice a line of the search, so
// made part of its caller.
[[gnu::always_inline]] inline void place(Channel* channel, std::size_t start, std::size_t room, std::size_t added,
                                         int error)
{
    if (channel->used + room > channel->capacity)
        sendBefore(channel, start, room);
    if (error != 0 && channel->failed == 0)
        channel->failed = error;
    channel->used += added;
    if (channel->used >= channel->blockSize)
        flushChannel(channel);
}
