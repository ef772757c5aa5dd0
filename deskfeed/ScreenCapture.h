#pragma once
// Pictures of the primary screen taken with GDI. The first picture, and one
// after the screen changes size, is read whole; after that the sampler
// reads only sample rows and the cells they show changed, so that a poll of
// a still screen costs a few rows. Reads go through a small 32-bit top-down
// DIB section (the server's pixel layout) the screen's width wide.
//
// Asking the system for the screen's size costs several requests to the
// system under Wine each time; the extent of the desktop's DC, which a poll
// gets anyway, changes with it. So the size is asked for when that extent
// changes, and otherwise every kSizeCheckPolls polls (a second monitor may
// change the primary screen without changing the desktop's extent). It is
// asked of the primary monitor kept from the last time, one question for
// both sides where the screen metrics take one each.
//
// The desktop's DC is kept from poll to poll: under Wine getting and
// releasing it costs several requests to the system and resets its font,
// which reads the X resource files again each time. It is got anew when the
// screen's size changes and after a read fails.
#include <windows.h>

#include <vector>

#include "deskfeed/sampling/IScreenReader.h"
#include "deskfeed/sampling/ScanlineSampler.h"
#include "remote/encode/ScreenFrame.h"

namespace morvu {

class ScreenCapture : private IScreenReader {
public:
    static constexpr int kSizeCheckPolls = 10;

    ScreenCapture() = default;
    ~ScreenCapture() override;
    ScreenCapture(const ScreenCapture&) = delete;
    ScreenCapture& operator=(const ScreenCapture&) = delete;

    // Looks at the screen. With `last` of the screen's size, `comparable`
    // is true and the changed areas are put in `changed`; `into` then holds
    // the new picture only when `changed` is not empty. Otherwise the whole
    // screen is read into `into`, `changed` is left empty and `comparable`
    // false. `stale` is as for ScanlineSampler::Poll. False when GDI fails
    // (`into` then means nothing).
    bool Grab(const ScreenFrame* last, ScreenFrame& into, const std::vector<Rect>* stale,
              std::vector<Rect>& changed, bool& comparable);

private:
    const std::uint32_t* Read(const Rect& area, int& stride) override;
    bool Prepare(HDC screen, int width);
    void Release();
    void ReleaseScreen();
    // False when the size changed since it was last asked for.
    bool FindSize(HDC screen);
    // The primary screen's size as the system sees it now.
    void AskSize(int& width, int& height);

    ScanlineSampler m_sampler;
    HDC m_screen = nullptr;  // the desktop window's, kept between polls
    HDC m_memoryDc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_previous = nullptr;
    void* m_bits = nullptr;
    int m_width = 0;     // of the DIB section
    RECT m_extent = {};  // of the desktop's DC when the size was last asked for
    int m_pollsSinceSize = 0;
    HMONITOR m_monitor = nullptr;  // the primary one when the size was last asked for
    int m_screenWidth = 0;
    int m_screenHeight = 0;
};

}  // namespace morvu
