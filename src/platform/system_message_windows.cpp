#include "platform/system_message.h"

#include <cstring>

std::string systemMessage(int error)
{
    return std::strerror(error);
}
