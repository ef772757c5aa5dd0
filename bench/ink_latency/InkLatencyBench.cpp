// Ink latency as a teacher sees it. Pointer moves arrive at a pen's own
// rate, a mouse's 125 a second and a tablet's 200 a second (posted
// WM_MOUSEMOVE messages with the left button held; pen packets of the test
// tablet driver, the system folder's wintab32.dll under scripts/wine-env),
// along rows of strokes 20 pixels a move. Each move is timed from its arrival
// until ink shows on the screen at its own point, however many later moves
// that takes: a move drawn only once another one came counts until then,
// and one never drawn counts as the give-up time. Board mode reads the board
// window; Window mode reads the screen, where the layered tiles show the ink.
//
// The baseline of each mode is a bare round trip at the same rate, measured
// the same way in the same rounds: a posted message whose handler changes a
// spot (Board: invalidates it for WM_PAINT; Window: updates a layered
// window), timed until the screen shows it. What the program adds is the
// difference: the goal is under 4 ms at the median and at most one frame
// (16.7 ms) at the 99th percentile. Figures are the median over the rounds
// after a warm-up round, with their spread (lowest to highest round).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <vector>

#include "bench/common/BenchTiming.h"
#include "board/canvas/BoardCanvas.h"
#include "board/canvas/WindowCanvas.h"
#include "board/pens/DrawPenRegistry.h"
#include "board/tools/ToolRegistry.h"
#include "platform/hook/PixelHooks.h"
#include "platform/ui/WindowImpl.h"
#include "tests/fixtures/tablet/FakeTabletDriver.h"
#include "uikit/ui/CLayeredWindowLib.h"

namespace {

using Clock = std::chrono::steady_clock;

// Moves per round; a smaller count for a quick look: the first argument.
constexpr int kMovesPerRound = 500;
int g_moves = kMovesPerRound;
// Timed rounds after the warm-up round; the second argument.
constexpr int kRounds = 5;
int g_rounds = kRounds;

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kMovesPerStroke = 36;
constexpr int kMoveLength = 20;
constexpr int kRowStep = 14;
constexpr int kFirstX = 20;
constexpr int kFirstY = 12;
// A move whose ink has not shown by then counts as this.
constexpr auto kGiveUp = std::chrono::milliseconds(200);
constexpr UINT kBaselineMessage = WM_APP + 1;

// The pens' report rates.
constexpr auto kMouseInterval = std::chrono::microseconds(8000);   // 125 Hz
constexpr auto kTabletInterval = std::chrono::microseconds(5000);  // 200 Hz

// Pen pressure of the tablet's packets (of the driver's 0..1023).
constexpr uint32_t kTabletPressure = 800;

void Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Where the screen is read: a window's client area, or the whole screen
// (null).
struct ScreenReader {
    HWND window = nullptr;
};

// One input in flight: the screen points that show its ink and their
// colours from before it arrived.
struct Probe {
    std::vector<POINT> points;
    std::vector<COLORREF> before;
    Clock::time_point arrived;
};

// One round of one kind of input: the latency of every timed input.
struct Round {
    std::vector<double> ms;
    int neverDrawn = 0;
};

// One step of a paced run: what it posts and, for a timed step, where its
// effect shows (no points: not timed).
struct Step {
    std::function<void()> post;
    std::vector<POINT> probe;
};

// Posts the steps one interval apart, as a device reports, whatever the
// program is doing, and times each timed step until one of its probe points
// changes colour.
Round RunPaced(const std::vector<Step>& steps, Clock::duration interval, const ScreenReader& reader)
{
    Round round;
    std::deque<Probe> open;
    Clock::time_point due = Clock::now();
    size_t next = 0;
    while (next < steps.size() || !open.empty()) {
        if (next < steps.size() && Clock::now() >= due) {
            const Step& step = steps[next++];
            due += interval;
            Probe probe;
            if (!step.probe.empty()) {
                const HDC dc = GetDC(reader.window);
                for (const POINT& p : step.probe) {
                    probe.points.push_back(p);
                    probe.before.push_back(GetPixel(dc, p.x, p.y));
                }
                ReleaseDC(reader.window, dc);
            }
            probe.arrived = Clock::now();
            step.post();
            if (!probe.points.empty())
                open.push_back(std::move(probe));
        }
        Pump();
        if (open.empty()) {
            // Nothing to watch: wait for the next step without spinning.
            if (Clock::now() + std::chrono::milliseconds(2) < due)
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
            continue;
        }
        const HDC dc = GetDC(reader.window);
        const Clock::time_point now = Clock::now();
        for (auto it = open.begin(); it != open.end();) {
            bool changed = false;
            for (size_t p = 0; p < it->points.size() && !changed; ++p)
                changed = GetPixel(dc, it->points[p].x, it->points[p].y) != it->before[p];
            if (changed || now - it->arrived > kGiveUp) {
                if (!changed)
                    ++round.neverDrawn;
                round.ms.push_back(std::chrono::duration<double, std::milli>(
                                       changed ? now - it->arrived : Clock::duration(kGiveUp))
                                       .count());
                it = open.erase(it);
            } else {
                ++it;
            }
        }
        ReleaseDC(reader.window, dc);
    }
    return round;
}

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// The figures of the timed rounds of one kind of input.
struct Figures {
    std::vector<double> medians;
    std::vector<double> p99s;
    size_t samples = 0;
    int neverDrawn = 0;

    void Add(const Round& r)
    {
        medians.push_back(bench::Median(r.ms));
        p99s.push_back(Percentile(r.ms, 0.99));
        samples += r.ms.size();
        neverDrawn += r.neverDrawn;
    }
};

void Report(const char* what, const Figures& f)
{
    const auto [medianLow, medianHigh] = std::minmax_element(f.medians.begin(), f.medians.end());
    const auto [p99Low, p99High] = std::minmax_element(f.p99s.begin(), f.p99s.end());
    std::printf("%-44s median %7.3f ms (%.3f-%.3f)  p99 %7.3f ms (%.3f-%.3f)  %zu samples, %d never drawn\n",
                what, bench::Median(f.medians), *medianLow, *medianHigh, bench::Median(f.p99s), *p99Low,
                *p99High, f.samples, f.neverDrawn);
}

void ReportAdded(const char* what, const Figures& ink, const Figures& baseline)
{
    std::printf("added by the program (%s): median %.3f ms (goal < 4), p99 %.3f ms (goal <= 16.7)\n", what,
                bench::Median(ink.medians) - bench::Median(baseline.medians),
                bench::Median(ink.p99s) - bench::Median(baseline.p99s));
}

// ---------------------------------------------------------------------------
// Baselines.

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

private:
    bool m_black = false;
};

// A layered window whose message flips its whole picture between opaque
// black and white with UpdateLayeredWindow, as the annotation tiles show ink.
class LayeredProbe : public tamo::ui::WindowImpl {
public:
    static constexpr int kSide = 40;

    LayeredProbe() : WindowImpl({L"TamoInkLatencyLayeredProbe", 0, nullptr})
    {
        Messages().OnMessage(kBaselineMessage, [this](tamo::ui::Message&) {
            m_black = !m_black;
            Present();
            return 0;
        });
    }
    ~LayeredProbe() override
    {
        if (m_dc) {
            SelectObject(m_dc, m_old);
            DeleteDC(m_dc);
        }
        if (m_bitmap)
            DeleteObject(m_bitmap);
    }
    LayeredProbe(const LayeredProbe&) = delete;
    LayeredProbe& operator=(const LayeredProbe&) = delete;

    void Open(POINT corner)
    {
        m_corner = corner;
        Create(nullptr, RECT{corner.x, corner.y, corner.x + kSide, corner.y + kSide}, L"", WS_POPUP,
               WS_EX_TOPMOST | WS_EX_TOOLWINDOW);
        CLayeredWindowLib::AddLayeredStyle(Handle());
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = kSide;
        info.bmiHeader.biHeight = kSide;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        m_dc = CreateCompatibleDC(nullptr);
        m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        m_pixels = static_cast<uint32_t*>(bits);
        m_old = SelectObject(m_dc, m_bitmap);
        Present();
        ShowWindow(SW_SHOWNOACTIVATE);
    }

private:
    void Present()
    {
        if (!m_pixels)
            return;
        std::fill(m_pixels, m_pixels + kSide * kSide, m_black ? 0xFF000000u : 0xFFFFFFFFu);
        POINT source{0, 0};
        SIZE size{kSide, kSide};
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        const HDC screen = GetDC(nullptr);
        m_lib.UpdateLayeredWindow(Handle(), screen, &m_corner, &size, m_dc, &source, 0, &blend, ULW_ALPHA);
        ReleaseDC(nullptr, screen);
    }

    CLayeredWindowLib m_lib;
    POINT m_corner{};
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    uint32_t* m_pixels = nullptr;
    bool m_black = false;
};

std::vector<Step> BaselineSteps(HWND target, POINT spot)
{
    std::vector<Step> steps;
    for (int i = 0; i < g_moves; ++i)
        steps.push_back({[target] { PostMessageW(target, kBaselineMessage, 0, 0); }, {spot}});
    return steps;
}

Round MeasureBoardBaseline(Clock::duration interval)
{
    PaintProbe probe;
    probe.Create(nullptr, RECT{0, 0, 200, 200}, L"", WS_POPUP | WS_VISIBLE);
    UpdateWindow(probe.Handle());
    Pump();
    const Round round = RunPaced(BaselineSteps(probe.Handle(), POINT{20, 20}), interval, {probe.Handle()});
    probe.DestroyWindow();
    return round;
}

Round MeasureWindowBaseline(Clock::duration interval)
{
    LayeredProbe probe;
    const POINT corner{kWidth + 20, 20};
    probe.Open(corner);
    Pump();
    const POINT spot{corner.x + LayeredProbe::kSide / 2, corner.y + LayeredProbe::kSide / 2};
    const Round round = RunPaced(BaselineSteps(probe.Handle(), spot), interval, {nullptr});
    probe.DestroyWindow();
    return round;
}

// ---------------------------------------------------------------------------
// Ink.

enum class InkInput { Mouse, Tablet };

// Strokes of kMovesPerStroke moves on rows down the canvas, in canvas
// coordinates: pen down (not timed), the moves (timed at their own point),
// pen up one interval after the last move (not timed).
struct StrokePlan {
    enum Kind { Down, Move, Up };
    struct Point {
        Kind kind;
        int x, y;
    };
    std::vector<Point> points;
};

StrokePlan PlanStrokes()
{
    StrokePlan plan;
    int x = 0;
    int y = 0;
    for (int i = 0; i < g_moves; ++i) {
        if (i % kMovesPerStroke == 0) {
            if (i > 0)
                plan.points.push_back({StrokePlan::Up, x, y});
            const int row = i / kMovesPerStroke;
            x = kFirstX;
            y = kFirstY + (row % ((kHeight - 2 * kFirstY) / kRowStep)) * kRowStep;
            plan.points.push_back({StrokePlan::Down, x, y});
        }
        x += kMoveLength;
        plan.points.push_back({StrokePlan::Move, x, y});
    }
    plan.points.push_back({StrokePlan::Up, x, y});
    return plan;
}

// Turns the plan into steps: `post` sends one point, `toScreen` gives the
// screen reader's coordinates of a canvas point.
std::vector<Step> InkSteps(const StrokePlan& plan, const std::function<void(const StrokePlan::Point&)>& post,
                           const std::function<POINT(POINT)>& toScreen)
{
    std::vector<Step> steps;
    for (const StrokePlan::Point& p : plan.points) {
        Step step{[post, p] { post(p); }, {}};
        if (p.kind == StrokePlan::Move) {
            // The pen tip and a pixel either side along the row.
            for (int dx : {-2, 0, 2})
                step.probe.push_back(toScreen(POINT{p.x + dx, p.y}));
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

RefPtr<IDrawPen> MakeBrush()
{
    RefPtr<IDrawPen> pen = DrawPenRegistry::Instance().CreatePen("brushpen");
    pen->SetColor(RGB(20, 20, 160));
    pen->SetWidth(6);
    return pen;
}

void PostMouse(HWND window, const StrokePlan::Point& p)
{
    const UINT msg = p.kind == StrokePlan::Down ? WM_LBUTTONDOWN
                     : p.kind == StrokePlan::Up ? WM_LBUTTONUP
                                                : WM_MOUSEMOVE;
    PostMessageW(window, msg, p.kind == StrokePlan::Up ? 0 : MK_LBUTTON, MAKELPARAM(p.x, p.y));
}

void PostTablet(faketablet::Driver& tablet, const StrokePlan::Point& p, POINT origin)
{
    const bool down = p.kind != StrokePlan::Up;
    tablet.Script({{0, down ? 0x1u : 0x0u, p.x + origin.x, p.y + origin.y, down ? kTabletPressure : 0}});
}

Round MeasureBoardInk(InkInput input, faketablet::Driver& tablet, Clock::duration interval)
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
    RefPtr<IDrawPen> pen = MakeBrush();
    canvas.SetPen(pen.Get());
    RefPtr<IDrawTool> tool = ToolRegistry::Instance().GetTool("handwrite");
    canvas.SetTool(tool.Get());
    UpdateWindow(canvas.GetHwnd());
    Pump();

    const HWND window = canvas.GetHwnd();
    // The page fills the window at the screen's origin: page, client and
    // tablet coordinates agree.
    const auto post = [&](const StrokePlan::Point& p) {
        if (input == InkInput::Mouse)
            PostMouse(window, p);
        else
            PostTablet(tablet, p, POINT{0, 0});
    };
    const Round round = RunPaced(
        InkSteps(PlanStrokes(), post, [&](POINT p) { return canvas.PageToWindow(p); }), interval, {window});
    canvas.DestroyWindow();
    return round;
}

Round MeasureWindowInk(InkInput input, faketablet::Driver& tablet, Clock::duration interval)
{
    CWindowCanvas canvas;
    canvas.CreateCanvas(nullptr);
    auto page = MakeRef<BoardPage>();
    page->Reset(kWidth, kHeight);
    page->SetBackgroundColor(0);
    page->SetAlpha(0);
    canvas.SetPage(page);
    canvas.Move(0, 0, kWidth, kHeight);
    canvas.Show(SW_SHOWNOACTIVATE);
    RefPtr<IDrawPen> pen = MakeBrush();
    canvas.SetPen(pen.Get());
    RefPtr<IDrawTool> tool = ToolRegistry::Instance().GetTool("handwrite");
    canvas.SetTool(tool.Get());
    Pump();

    // The canvas covers the screen from its origin: canvas and screen
    // coordinates agree. The mouse reaches the canvas through its input
    // window, which catches the pointer while a pen is chosen.
    const HWND inputWindow = canvas.InputWindow();
    const auto post = [&](const StrokePlan::Point& p) {
        if (input == InkInput::Mouse)
            PostMouse(inputWindow, p);
        else
            PostTablet(tablet, p, POINT{0, 0});
    };
    const Round round =
        RunPaced(InkSteps(PlanStrokes(), post, [](POINT p) { return p; }), interval, {nullptr});
    canvas.DestroyWindow();
    return round;
}

struct Scenario {
    const char* name;
    bool windowMode;
    InkInput input;
    Clock::duration interval;
    Figures ink;
    Figures baseline;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1)
        g_moves = std::max(1, std::atoi(argv[1]));
    if (argc > 2)
        g_rounds = std::max(1, std::atoi(argv[2]));
    faketablet::Driver tablet;
    if (!tablet.Installed()) {
        std::fprintf(
            stderr,
            "the system folder's wintab32.dll is not the test tablet driver (run under scripts/wine-env)\n");
        return 1;
    }
    tablet.Configure({faketablet::PenCursor(0, 0)});
    // As the program does: the brush paints coverage into the annotation
    // layer through the pixel hooks while Window mode is on.
    tamo::hook::InstallPixelHooks();

    Scenario scenarios[] = {
        {"Board, mouse 125 Hz", false, InkInput::Mouse, kMouseInterval, {}, {}},
        {"Board, tablet 200 Hz", false, InkInput::Tablet, kTabletInterval, {}, {}},
        {"Window, mouse 125 Hz", true, InkInput::Mouse, kMouseInterval, {}, {}},
        {"Window, tablet 200 Hz", true, InkInput::Tablet, kTabletInterval, {}, {}},
    };
    // Round 0 warms up; every round measures each figure beside its
    // baseline, so a change of load falls on both.
    for (int round = 0; round <= g_rounds; ++round) {
        for (Scenario& s : scenarios) {
            Round baseline;
            Round ink;
            if (s.windowMode) {
                baseline = MeasureWindowBaseline(s.interval);
                tamo::hook::SetPixelWindowMode();
                ink = MeasureWindowInk(s.input, tablet, s.interval);
                tamo::hook::ClearPixelWindowMode();
            } else {
                baseline = MeasureBoardBaseline(s.interval);
                ink = MeasureBoardInk(s.input, tablet, s.interval);
            }
            if (round == 0)
                continue;
            s.baseline.Add(baseline);
            s.ink.Add(ink);
        }
    }

    std::printf("%d rounds of %d moves after a warm-up round; median (spread of the rounds)\n", g_rounds,
                g_moves);
    bool drawn = true;
    for (const Scenario& s : scenarios) {
        char line[128];
        std::snprintf(line, sizeof line, "%s: baseline round trip", s.name);
        Report(line, s.baseline);
        std::snprintf(line, sizeof line, "%s: move to its ink on screen", s.name);
        Report(line, s.ink);
    }
    for (const Scenario& s : scenarios) {
        ReportAdded(s.name, s.ink, s.baseline);
        // A run where most moves never showed their ink measured nothing.
        drawn = drawn && s.ink.neverDrawn * 2 < static_cast<int>(s.ink.samples) &&
                s.baseline.neverDrawn * 2 < static_cast<int>(s.baseline.samples);
    }
    tamo::hook::RemovePixelHooks();
    if (!drawn) {
        std::fprintf(stderr, "most inputs never reached the screen: the figures measure nothing\n");
        return 1;
    }
    return 0;
}
