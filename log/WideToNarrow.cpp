#include "log/WideToNarrow.h"

#include "log/LogPlatform.h"

#include <climits>
#include <cwchar>

namespace {

// Larger texts are refused rather than sized past what the conversion counts in.
constexpr std::size_t kMaxWideChars = (INT_MAX - 2) / 4;

}  // namespace

bool WideToNarrow(const wchar_t* text, std::string& out)
{
    if (!text) {
        out.clear();
        return true;
    }
    const std::size_t length = std::wcslen(text);
    if (length > kMaxWideChars) {
        return false;
    }
    const int count = static_cast<int>(length) + 1;  // with the terminating zero
    // Two bytes per character fit every double-byte code page.
    out.resize(2 * length + 2);
    int written = LogPlatform::WideToAnsi(text, count, out.data(), static_cast<int>(out.size()));
    if (written < 1) {
        // A code page with longer sequences (UTF-8): ask for the size it needs.
        const int needed = LogPlatform::WideToAnsi(text, count, nullptr, 0);
        if (needed > static_cast<int>(out.size())) {
            out.resize(static_cast<std::size_t>(needed));
            written = LogPlatform::WideToAnsi(text, count, out.data(), needed);
        }
    }
    if (written < 1) {
        return false;
    }
    out.resize(static_cast<std::size_t>(written) - 1);
    return true;
}
