#pragma once

// The name of the content's own file beside the results file NAME on both
// systems, ".NAME.PID-N", in the system's own characters: the process number
// keeps two runs apart, the attempt number steps past a name that stands
// already. Made and read only here.

#include <algorithm>
#include <string>
#include <string_view>

template <typename Char>
std::basic_string<Char> hiddenName(std::basic_string_view<Char> name, unsigned long process, unsigned attempt)
{
    std::string numbers = std::to_string(process);
    numbers += '-';
    numbers += std::to_string(attempt);
    std::basic_string<Char> hidden(1, Char('.'));
    hidden.append(name);
    hidden += Char('.');
    hidden.append(numbers.begin(), numbers.end());
    return hidden;
}

// Whether a directory entry is named as hiddenName names the content of the
// results file NAME, whichever run made it.
template <typename Char>
bool isHiddenNameOf(std::basic_string_view<Char> entry, std::basic_string_view<Char> name)
{
    auto isNumber = [](std::basic_string_view<Char> text) {
        return !text.empty() && std::all_of(text.begin(), text.end(), [](Char c) { return c >= '0' && c <= '9'; });
    };
    if (entry.size() <= name.size() + 2 || entry[0] != Char('.') || entry.substr(1, name.size()) != name
        || entry[name.size() + 1] != Char('.'))
        return false;
    std::basic_string_view<Char> numbers = entry.substr(name.size() + 2);
    std::size_t dash = numbers.find(Char('-'));
    return dash != numbers.npos && isNumber(numbers.substr(0, dash)) && isNumber(numbers.substr(dash + 1));
}
