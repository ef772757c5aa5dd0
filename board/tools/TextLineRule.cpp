/*
 * Pads line ends with spaces in one pass, copying every other character unchanged.
 */
#include "board/tools/TextLineRule.h"

std::string ApplyTextLineRule(const std::string& text)
{
    // The back() call below needs at least one character.
    if (text.empty())
        return text;
    std::string kept;
    kept.reserve(text.size() + text.size() / 8 + 1);
    for (char c : text) {
        if (c == '\r')
            kept.push_back(' ');
        kept.push_back(c);
    }
    if (kept.back() != ' ')
        kept.push_back(' ');
    return kept;
}
