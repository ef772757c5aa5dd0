// Feeds the framebuffer window's platform-neutral input paths arbitrary bytes:
// the server's cut text on its way to the clipboard, and sequences of key
// presses and releases through the key translator with a layout that answers
// from the input. Checks that the cut text never grows beyond twice its
// capped length.

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "remote/display/CutText.h"
#include "remote/display/KeyTranslator.h"
#include "remote/pixels/FramebufferLimits.h"
#include "remote/rfb/CAvRenderer.h"

namespace morvu {
namespace {

class SilentRenderer : public CAvRenderer {
public:
    void SendPointerEvent(int, int, std::uint8_t) override {}
    void SendKeyEvent(std::uint32_t, bool) override {}
};

class BytesLayout : public KeyboardLayout {
public:
    BytesLayout(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    void ReadState(std::uint8_t state[kKeyCount]) override
    {
        for (int i = 0; i < kKeyCount; ++i)
            state[i] = Next() & kKeyDown;
    }
    Characters Translate(unsigned, unsigned, const std::uint8_t*) override
    {
        Characters out;
        out.count = static_cast<int>(Next() % 4) - 1;
        out.chars[0] = Next();
        out.chars[1] = Next();
        return out;
    }
    std::uint8_t Next() { return m_size ? m_data[m_position++ % m_size] : 0; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
};

}  // namespace
}  // namespace morvu

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace morvu;
    const std::string text = CutTextForClipboard(reinterpret_cast<const char*>(data), static_cast<int>(size));
    if (text.size() > 2 * std::min<std::size_t>(size, kMaxCutTextBytes))
        std::abort();

    SilentRenderer renderer;
    BytesLayout layout(data, size);
    KeyTranslator keys(layout);
    keys.SetRenderer(&renderer);
    for (std::size_t i = 0; i + 1 < size && i < 512; i += 2) {
        const unsigned virtualKey = data[i];
        const bool extended = data[i + 1] & 1;
        if (data[i + 1] & 2)
            keys.KeyUp(virtualKey, extended);
        else
            keys.KeyDown(virtualKey, data[i + 1] >> 2, extended);
    }
    keys.ReleaseAll();
    return 0;
}
