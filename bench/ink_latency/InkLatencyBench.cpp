// Ink latency of the board canvas. Each of 1000 stroke segments is posted as
// a WM_MOUSEMOVE with the left button held, and again as a pen packet of the
// test tablet driver (the system folder's wintab32.dll under scripts/wine-env,
// which posts the driver's packet message); the clock runs until a pixel of
// the new segment changes on the window's screen DC. The same
// run measures a bare round trip: a posted message whose handler invalidates
// a spot, timed until WM_PAINT has changed that pixel. The difference is what
// the program adds: the goal is under 4 ms at the median and at most one
// frame (16.7 ms) at the 99th percentile.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "bench/common/BenchTiming.h"
#include "board/canvas/BoardCanvas.h"
#include "board/pens/DrawPenRegistry.h"
#include "board/tools/ToolRegistry.h"
#include "tests/fixtures/tablet/FakeTabletDriver.h"
#include "platform/ui/WindowImpl.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSegments = 1000;
// A smaller count for a quick look: the first argument.
int g_segments = kSegments;
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kSegmentsPerRow = 36;
constexpr int kSegmentLength = 20;
constexpr int kRowStep = 14;
constexpr auto kGiveUp = std::chrono::milliseconds(200);
constexpr UINT kBaselineMessage = WM_APP + 1;

struct Latencies {
    std::vector<double> ms;
    int missed = 0;
};

void Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Posts with `post`, then handles messages until `changed` answers true. The
// canvas draws synchronously: once the queue is idle (paints included) and
// nothing changed, this input drew nothing by itself and counts as missed.
void TimeOne(Latencies& out, const std::function<void()>& post, const std::function<bool()>& changed)
{
    const Clock::time_point start = Clock::now();
    post();
    while (true) {
        Pump();
        if (changed()) {
            out.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            return;
        }
        if (GetQueueStatus(QS_ALLINPUT | QS_ALLPOSTMESSAGE) == 0 || Clock::now() - start > kGiveUp) {
            ++out.missed;
            return;
        }
    }
}

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

void Report(const char* what, const Latencies& l)
{
    std::printf("%-34s median %7.3f ms   p99 %7.3f ms   (%zu samples, %d missed)\n", what,
                bench::Median(l.ms), Percentile(l.ms, 0.99), l.ms.size(), l.missed);
}

COLORREF ScreenPixel(HWND window, int x, int y)
{
    const HDC dc = GetDC(window);
    const COLORREF pixel = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return pixel;
}

// A window that paints one spot black or white by a flag its message flips.
class PaintProbe : public tamo::ui::WindowImpl {
public:
    PaintProbe() : WindowImpl({L"TamoInkLatencyProbe", 0, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))})
    {
        Messages().OnMessage(kBaselineMessage, [this](tamo::ui::Message&) {
            m_black = !m_black;
            const RECT spot{10, 10, 30, 30};
            InvalidateRect(Handle(), &spot, FALSE);
            return 0;
        });
        Messages().OnMessage(WM_PAINT, [this](tamo::ui::Message&) {
            PAINTSTRUCT ps;
            const HDC dc = BeginPaint(Handle(), &ps);
            FillRect(dc, &ps.rcPaint,
                     static_cast<HBRUSH>(GetStockObject(m_black ? BLACK_BRUSH : WHITE_BRUSH)));
            EndPaint(Handle(), &ps);
            return 0;
        });
    }
    bool IsBlack() const { return m_black; }

private:
    bool m_black = false;
};

Latencies MeasureBaseline()
{
    PaintProbe probe;
    probe.Create(nullptr, RECT{0, 0, 200, 200}, L"", WS_POPUP | WS_VISIBLE);
    UpdateWindow(probe.Handle());
    Latencies out;
    for (int i = 0; i < g_segments; ++i) {
        const COLORREF expected = probe.IsBlack() ? RGB(255, 255, 255) : RGB(0, 0, 0);
        TimeOne(
            out, [&] { probe.PostMessage(kBaselineMessage); },
            [&] { return ScreenPixel(probe.Handle(), 20, 20) == expected; });
    }
    probe.DestroyWindow();
    return out;
}

// How one segment reaches the canvas.
enum class InkInput { PostedMouse, TabletPacket };

// Pen pressure of the tablet's packets (of the driver's 0..1023).
constexpr uint32_t kTabletPressure = 800;

Latencies MeasureInk(InkInput input, faketablet::Driver* tablet)
{
    CBoardCanvas canvas;
    canvas.CreateCanvas(nullptr, RECT{0, 0, kWidth, kHeight});
    canvas.Show(SW_SHOW);
    // Packets count only while the canvas is the active window.
    SetForegroundWindow(canvas.GetHwnd());
    auto page = MakeRef<BoardPage>();
    page->Reset(kWidth, kHeight);
    page->SetBackgroundColor(RGB(255, 255, 255));
    canvas.SetPage(page);
    RefPtr<IDrawPen> pen = DrawPenRegistry::Instance().CreatePen("brushpen");
    pen->SetColor(RGB(20, 20, 160));
    pen->SetWidth(6);
    canvas.SetPen(pen.Get());
    RefPtr<IDrawTool> tool = ToolRegistry::Instance().GetTool("handwrite");
    canvas.SetTool(tool.Get());
    UpdateWindow(canvas.GetHwnd());
    Pump();

    const HWND window = canvas.GetHwnd();
    // The page fills the window at the screen's origin: page, client and
    // tablet coordinates agree.
    const auto penDown = [&](int x, int y) {
        if (input == InkInput::PostedMouse)
            SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        else
            tablet->Script({{0, 0x1, x, y, kTabletPressure}});
        Pump();
    };
    const auto penUp = [&](int x, int y) {
        if (input == InkInput::PostedMouse)
            SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        else
            tablet->Script({{0, 0x0, x, y, 0}});
        Pump();
    };
    const auto penMove = [&](int x, int y) {
        if (input == InkInput::PostedMouse)
            PostMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y));
        else
            tablet->Script({{0, 0x1, x, y, kTabletPressure}});
    };

    Latencies out;
    int x = 0;
    int y = 0;
    for (int i = 0; i < g_segments; ++i) {
        if (i % kSegmentsPerRow == 0) {
            // A new stroke on a fresh row, not timed.
            if (i > 0)
                penUp(x, y);
            const int row = i / kSegmentsPerRow;
            x = 20;
            y = 12 + (row % ((kHeight - 24) / kRowStep)) * kRowStep;
            penDown(x, y);
        }
        const int fromX = x;
        x += kSegmentLength;
        // The brush smooths over the next point and may finish the previous
        // segment first: the clock stops when any pixel along the last two
        // segments changes.
        std::vector<POINT> probes;
        std::vector<COLORREF> before;
        for (int px = fromX - kSegmentLength + 2; px < x; px += 4) {
            probes.push_back(canvas.PageToWindow(POINT{px, y}));
            before.push_back(ScreenPixel(window, probes.back().x, probes.back().y));
        }
        TimeOne(
            out, [&] { penMove(x, y); },
            [&] {
                const HDC dc = GetDC(window);
                bool changed = false;
                for (size_t p = 0; p < probes.size() && !changed; ++p)
                    changed = GetPixel(dc, probes[p].x, probes[p].y) != before[p];
                ReleaseDC(window, dc);
                return changed;
            });
    }
    penUp(x, y);
    canvas.DestroyWindow();
    return out;
}

bool TooFew(const Latencies& l, int share)
{
    return l.ms.size() < static_cast<size_t>(g_segments) / static_cast<size_t>(share);
}

void ReportAdded(const char* what, const Latencies& ink, const Latencies& baseline)
{
    const double added99 = Percentile(ink.ms, 0.99) - Percentile(baseline.ms, 0.99);
    const double addedMedian = bench::Median(ink.ms) - bench::Median(baseline.ms);
    std::printf("added by the program (%s): median %.3f ms (goal < 4), p99 %.3f ms (goal <= 16.7)\n", what,
                addedMedian, added99);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1)
        g_segments = std::max(1, std::atoi(argv[1]));
    faketablet::Driver tablet;
    if (!tablet.Installed()) {
        std::fprintf(
            stderr,
            "the system folder's wintab32.dll is not the test tablet driver (run under scripts/wine-env)\n");
        return 1;
    }
    tablet.Configure({faketablet::PenCursor(0, 0)});

    const Latencies baseline = MeasureBaseline();
    const Latencies mouse = MeasureInk(InkInput::PostedMouse, nullptr);
    const Latencies pen = MeasureInk(InkInput::TabletPacket, &tablet);
    Report("posted message to WM_PAINT", baseline);
    Report("pointer message to ink on screen", mouse);
    Report("tablet packet to ink on screen", pen);
    ReportAdded("pointer", mouse, baseline);
    ReportAdded("tablet", pen, baseline);
    // The brush draws some moves together with the next one, so a share of
    // moves shows nothing by itself ("missed"); a run where few moves reached
    // the screen measured nothing.
    if (TooFew(mouse, 4) || TooFew(pen, 4) || TooFew(baseline, 2)) {
        std::fprintf(stderr, "too few segments reached the screen\n");
        return 1;
    }
    return 0;
}
