/*
 * Stands in for a real connection so that input tests can compare what a display sent with what
 * they expect. Events are appended to two lists under one mutex, and a test takes a list out,
 * which empties it, so each take holds what came since the last one. The session information is
 * made up from the constructor's size and format, and the display reads it through a pointer.
 * Describe turns taken keys into one short line for comparison.
 */
#pragma once
// A renderer that sends nothing anywhere: it collects the key and pointer
// events a display hands it, and answers with a session of its own.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "remote/rfb/CAvRenderer.h"

namespace morvu::test {

class FakeInputRenderer : public CAvRenderer {
public:
    // Comparison is by member, so a test can match whole lists of events with one equality check.
    struct Pointer {
        int x, y;
        std::uint8_t mask;
        bool operator==(const Pointer&) const = default;
    };
    struct Key {
        std::uint32_t symbol;
        bool down;
        bool operator==(const Key&) const = default;
    };

    FakeInputRenderer(int width = 640, int height = 480, const PixelFormat& format = PixelFormat::Rgb565())
    {
        // The session holds sizes in 16 bits, so a width or height must lie within 0 to 65535 or
        // it wraps.
        m_info.width = static_cast<std::uint16_t>(width);
        m_info.height = static_cast<std::uint16_t>(height);
        m_info.pixelFormat = format;
    }

    // The pointer leads to the member itself: it lives as long as this object, and a later SetSize
    // shows through it.
    const RfbSessionInfo* GetSessionInfo() override { return &m_info; }
    void SendPointerEvent(int x, int y, std::uint8_t mask) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_pointers.push_back({x, y, mask});
    }
    void SendKeyEvent(std::uint32_t symbol, bool down) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_keys.push_back({symbol, down});
    }

    std::vector<Pointer> TakePointers()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // The exchange hands over the list and leaves an empty one in a single step under the
        // lock, so no event is lost or reported twice.
        return std::exchange(m_pointers, {});
    }
    std::vector<Key> TakeKeys()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return std::exchange(m_keys, {});
    }
    void SetSize(int width, int height)
    {
        m_info.width = static_cast<std::uint16_t>(width);
        m_info.height = static_cast<std::uint16_t>(height);
    }

private:
    RfbSessionInfo m_info;
    std::mutex m_lock;
    std::vector<Pointer> m_pointers;
    std::vector<Key> m_keys;
};

// Writes each key as at least four hex digits, then "v" for down or "^" for up, separated by
// spaces: Control pressed and C released gives "FFE3v 0063^". No keys give an empty string.
inline std::string Describe(const std::vector<FakeInputRenderer::Key>& keys)
{
    std::string text;
    char item[32];
    for (const auto& key : keys) {
        std::snprintf(item, sizeof item, "%s%04X%s", text.empty() ? "" : " ", key.symbol,
                      key.down ? "v" : "^");
        text += item;
    }
    return text;
}

}  // namespace morvu::test
