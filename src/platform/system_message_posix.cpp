#include "platform/system_message.h"

#include "platform/text_encoding.h"

#include <cstring>
#include <locale.h>

// strerror speaks the language of LC_MESSAGES in the character set of
// LC_CTYPE; the program's texts are UTF-8.
std::string systemMessage(int error)
{
    std::string utf8;
    if (convertFromLocale(std::strerror(error), &utf8) == 0)
        return utf8;
    // A catalogue the locale's converter cannot read: better English than nothing.
    locale_t plain = newlocale(LC_ALL_MASK, "C", nullptr);
    utf8 = plain != nullptr ? strerror_l(error, plain) : "";
    if (plain != nullptr)
        freelocale(plain);
    return utf8;
}
