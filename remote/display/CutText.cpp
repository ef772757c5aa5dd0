/*
 * Copies the server's text up to a length limit, giving each bare LF a CR.
 */
#include "remote/display/CutText.h"

#include <algorithm>

#include "remote/pixels/FramebufferLimits.h"

namespace morvu {

std::string CutTextForClipboard(const char* text, int length)
{
    if (!text || length <= 0)
        return {};
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), kMaxCutTextBytes);
    std::string out;
    out.reserve(n + n / 16);
    for (std::size_t i = 0; i < n; ++i) {
        // The test for i == 0 comes first, so text[i - 1] is never read before the start.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out.push_back('\r');
        out.push_back(text[i]);
    }
    return out;
}

}  // namespace morvu
