/*
 * Sends a channel's waiting bytes to its descriptor; filled measures them, while used tells
 * whether there is anything to send.
 */
#include "dialogue/block.h"

#include "platform/streams.h"

#include <algorithm>
#include <cstring>
#include <string_view>

void growBlock(Channel* channel, std::size_t needed)
{
    channel->block.resize(std::max(needed, 2 * channel->block.size()));
}

namespace {

// Sends on the block's first bytes, unless a text among them could not be converted.
void sendFirst(Channel* channel, std::size_t size)
{
    if (isOpen(*channel) && channel->used != 0) {
        std::string_view waiting(channel->block.data(), size);
        // A failed conversion becomes the channel's error in place of a write, and isOpen then
        // stops later sends.
        channel->error = channel->failed != 0 ? channel->failed : writeBytes(channel->descriptor, waiting);
    }
    channel->used = 0;
    channel->failed = 0;
}

} // namespace

void sendBefore(Channel* channel, std::size_t start, std::size_t room)
{
    sendFirst(channel, start);
    std::size_t length = channel->filled - start;
    // The kept text may overlap its new place, which memcpy does not allow.
    std::memmove(channel->block.data(), channel->block.data() + start, length);
    channel->filled = length;
    channel->capacity = std::max(channel->capacity, room);
}

void flushChannel(Channel* channel)
{
    sendFirst(channel, channel->filled);
    channel->filled = 0;
}

void dropWaiting(Channel* channel)
{
    // The error stays, so a failed channel is still closed.
    channel->used = 0;
    channel->filled = 0;
    channel->failed = 0;
}
