#pragma once
// Helpers of the screen-canvas tests: a recorder that keeps the order of the
// board events it is sent, a window that counts the canvas notifications,
// and pixel reads.
#include <windows.h>

#include <string>
#include <vector>

#include "board/canvas/CanvasIds.h"
#include "board/model/BoardEventWriter.h"
#include "board/pens/HandwriteStroke.h"
#include "platform/ui/WindowImpl.h"

namespace canvastest {

// The board events by kind, in the order they arrived; the current recorder
// while it lives.
class EventLog : public IBoardEventWriter {
public:
    EventLog() { SetCurrentRecorder(this); }
    ~EventLog() override { SetCurrentRecorder(nullptr); }

    void WriteStrokeSegment(const HandwriteStroke& stroke, RefPtr<IDrawPen>, const RECT*) override
    {
        events.push_back("stroke");
        strokePressures.push_back(stroke.to.pressure);
    }
    void WriteElementAdded(const RefPtr<IDrawElem>&) override { events.push_back("element"); }
    void WriteElementsRemoved(const std::vector<uint32_t>&) override { events.push_back("removed"); }
    void WriteViewChange(int32_t x, int32_t y, int32_t zoom) override
    {
        events.push_back("view " + std::to_string(x) + "," + std::to_string(y) + " x" + std::to_string(zoom));
    }
    void WritePointer(int32_t x, int32_t y, PointerVisibility visibility) override
    {
        events.push_back(visibility == PointerVisibility::Shown
                             ? "pointer " + std::to_string(x) + "," + std::to_string(y)
                             : std::string("pointer hidden"));
    }
    void WritePageReset(const ElementCollection*, ResetPageKind kind, int32_t, int32_t, int32_t zoom,
                        const COLORREF*, const BackgroundPicture*, ViewResend resend) override
    {
        events.push_back(std::string("reset ") + (kind == ResetPageKind::Board ? "board" : "window") + " x" +
                         std::to_string(zoom) + (resend == ViewResend::First ? " resend" : ""));
    }
    void FlushEvents() override { ++flushes; }
    void MakeKeyPoint() override { events.push_back("keypoint"); }

    bool Saw(const std::string& event) const
    {
        for (const std::string& e : events)
            if (e == event)
                return true;
        return false;
    }
    bool SawPrefix(const std::string& prefix) const
    {
        for (const std::string& e : events)
            if (e.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    std::vector<std::string> events;
    // The pressure at the end of each stroke segment.
    std::vector<int32_t> strokePressures;
    int flushes = 0;
};

// Stands in for the main dialog: keeps the wParam of every notification.
class NotifySpy : public tamo::ui::WindowImpl {
public:
    NotifySpy() : WindowImpl({L"TamoCanvasNotifySpy"})
    {
        Messages().OnMessage(kCanvasNotifyMessage, [this](tamo::ui::Message& m) {
            received.push_back(m.wParam);
            return 0;
        });
        Create(HWND_MESSAGE, RECT{}, L"", 0);
    }
    std::vector<WPARAM> received;
};

inline LPARAM At(int x, int y)
{
    return MAKELPARAM(x, y);
}

// Pixel (x, y) of a 32-bit bottom-up DIB section, as 0xAARRGGBB.
inline uint32_t DibPixel(HBITMAP dib, int x, int y)
{
    DIBSECTION section{};
    if (GetObjectW(dib, sizeof(section), &section) != sizeof(section) || !section.dsBm.bmBits)
        return 0xDEADBEEF;
    GdiFlush();
    const int height = section.dsBmih.biHeight;
    const int row = height > 0 ? height - 1 - y : y;
    const auto* bits = static_cast<const uint8_t*>(section.dsBm.bmBits);
    return *reinterpret_cast<const uint32_t*>(bits + row * section.dsBm.bmWidthBytes + x * 4);
}

// Handles whatever is queued (paints, posted messages) without waiting.
inline void PumpMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace canvastest
