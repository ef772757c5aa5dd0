// Opens a board file and paints its page into a 1024 by 768 memory DC, as the
// program does with a board it opens: once for a forged board of 2,000
// circles whose radius (30,000 pixels) and thinnest pencil ask for the most
// segments a circle may have, and once for a board of handwriting strokes of
// about the same file size. Prints both, each the median of several runs after
// a warm-up, alternating round by round, and per megabyte of file.
//
// With --save, each board's page is also painted once onto white and kept
// as PREFIX-circles.bmp and PREFIX-strokes.bmp, to compare drawings of two
// builds byte for byte.
//
//   forged_board_bench [--circles N] [--rounds N] [--radius PIXELS] [--save PREFIX]
#include <windows.h>
#include <gdiplus.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "bench/common/BenchTiming.h"
#include "bench/common/DcCanvas.h"
#include "board/canvas/IDrawCanvas.h"
#include "board/elements/CircleElem.h"
#include "board/elements/HandwriteElem.h"
#include "board/model/BoardDocument.h"
#include "board/model/BoardPage.h"
#include "board/pens/DrawPenRegistry.h"

namespace {

// Both boards are written to temporary files first, and the strokes board takes its stroke count
// from the size of the circles file. Each run then reads its file again and paints page 0 through
// one canvas over a shared memory DC, so loading counts in the time as well as drawing. Failures
// are gathered in two flags and reported after the files and GDI objects are gone, in place of the
// figures.
constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kDefaultCircles = 2000;
constexpr int kDefaultRounds = 5;
constexpr int32_t kDefaultRadius = 30000;
constexpr int kPointsPerStroke = 20;
constexpr double kBytesPerMegabyte = 1024.0 * 1024.0;

RefPtr<IDrawPen> ThinPencil()
{
    RefPtr<IDrawPen> pen = DrawPenRegistry::Instance().CreatePen("pencil");
    pen->SetWidth(1);
    return pen;
}

// Circles whose outline crosses the page.
void AddForgedCircles(BoardPage& page, int count, int32_t radius)
{
    // Held for the whole loop, as SetPen is given a bare pointer to it.
    const RefPtr<IDrawPen> pen = ThinPencil();
    for (int i = 0; i < count; ++i) {
        RefPtr<CircleElem> circle = MakeRef<CircleElem>();
        circle->SetPen(pen.Get());
        // The centre lies far above the page, so that the lowest point of the circle, one radius
        // further down, falls at x 512 to 911 and y 384 to 683. With radius 30000, circle 1 has
        // its centre at (549, -29563) and its lowest point at (549, 437).
        const BoardPoint centre{kWidth / 2 + (i * 37) % 400, kHeight / 2 - radius + (i * 53) % 300, 128};
        circle->Init(centre, BoardPoint{centre.x, centre.y + radius, 128});
        page.AddElement(circle);
    }
}

void AddStrokes(BoardPage& page, int count)
{
    const RefPtr<IDrawPen> pen = ThinPencil();
    for (int index = 0; index < count; ++index) {
        RefPtr<HandwriteElem> element = MakeRef<HandwriteElem>();
        BoardPoint from{(index * 37) % 1000, (index * 53) % 740, 128};
        for (int i = 0; i < kPointsPerStroke; ++i) {
            // Each step goes 1 to 5 pixels right and at most 3 up or down. Over the 20 segments
            // this adds up to 60 pixels right and none down, so a stroke stays close to its start.
            const BoardPoint to{from.x + 1 + (i * 7) % 5, from.y + (i * 11) % 7 - 3, 90 + (i * 13) % 120};
            const int32_t position = i == 0                      ? kStrokeFirst
                                     : i == kPointsPerStroke - 1 ? kStrokeLast
                                                                 : kStrokeMiddle;
            element->AddStroke({kStrokeKindSegment, from, to, position});
            from = to;
        }
        element->SetPen(pen.Get());
        // Called once the pen and every segment are in place, so the id and the bounds belong to
        // the finished stroke.
        element->ComputeId();
        element->ComputeBounds();
        page.AddElement(element);
    }
}

// Saves a one-page board filled by `fill`; its size in bytes.
uintmax_t SaveBoard(const std::string& path, const std::function<void(BoardPage&)>& fill)
{
    BoardDocument board;
    board.Clear();
    fill(*board.GetPage(0));
    board.Save(path.c_str());
    // The size is read from the disk and not from Save, and file_size throws if there is no file
    // at the path.
    return std::filesystem::file_size(path);
}

HBITMAP Dib(int width, int height)
{
    BITMAPINFO info{};
    // The positive height makes the rows run bottom-up, the order in which SaveBitmap writes them
    // out unchanged.
    info.bmiHeader = {sizeof info.bmiHeader, width, height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
}

// The DIB's pixels as a 32-bit bottom-up BMP file.
bool SaveBitmap(HBITMAP bitmap, const std::string& path)
{
    DIBSECTION section{};
    // GetObject fills a whole DIBSECTION only for a bitmap made by CreateDIBSection; for another
    // kind it returns a smaller size and the save is refused.
    if (GetObjectW(bitmap, sizeof section, &section) != sizeof section || !section.dsBm.bmBits)
        return false;
    const DWORD pixelBytes = static_cast<DWORD>(section.dsBm.bmWidthBytes) * section.dsBm.bmHeight;
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    // With 32-bit BI_RGB pixels no colour table follows the headers, so the pixels start at 14 +
    // 40 = 54.
    file.bfOffBits = sizeof file + sizeof section.dsBmih;
    file.bfSize = file.bfOffBits + pixelBytes;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&section.dsBmih), sizeof section.dsBmih);
    out.write(static_cast<const char*>(section.dsBm.bmBits), pixelBytes);
    return static_cast<bool>(out);
}

void PrintPerMegabyte(const char* what, const bench::Timing& timing, uintmax_t bytes)
{
    // For example, 0.05 s for a file of 512 KB is 0.05 / 0.5 = 0.10 s per MB. The goal is printed
    // only and does not change the exit code.
    const double megabytes = static_cast<double>(bytes) / kBytesPerMegabyte;
    std::printf("%-34s %8.4f s for %7.1f KB: %9.2f s per MB (goal: under 1 s per MB)\n", what,
                timing.wallSeconds, static_cast<double>(bytes) / 1024.0, timing.wallSeconds / megabytes);
}

}  // namespace

int main(int argc, char** argv)
{
    int circles = kDefaultCircles;
    int rounds = kDefaultRounds;
    int32_t radius = kDefaultRadius;
    std::string savePrefix;
    // Options are read in pairs: an unknown name is skipped along with its value, and a last
    // option without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--circles") == 0)
            circles = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--radius") == 0)
            radius = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--save") == 0)
            savePrefix = argv[i + 1];
    }
    // atoi gives 0 for text that is no number, so that ends here too.
    if (circles <= 0 || rounds <= 0 || radius <= 0) {
        std::fprintf(
            stderr,
            "usage: forged_board_bench [--circles N] [--rounds N] [--radius PIXELS] [--save PREFIX]\n");
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Gdiplus::GdiplusStartupInput gdiplusInput;
    ULONG_PTR gdiplus = 0;
    Gdiplus::GdiplusStartup(&gdiplus, &gdiplusInput, nullptr);

    const auto folder = std::filesystem::temp_directory_path();
    const std::string forgedPath =
        (folder / ("forged-board-bench-" + std::to_string(GetCurrentProcessId()) + ".wbx")).string();
    const std::string strokesPath =
        (folder / ("stroke-board-bench-" + std::to_string(GetCurrentProcessId()) + ".wbx")).string();
    const uintmax_t forgedBytes =
        SaveBoard(forgedPath, [&](BoardPage& page) { AddForgedCircles(page, circles, radius); });
    // As many strokes as make a file of about the forged one's size.
    int strokes = 1;
    // A board of one stroke is saved first, just to learn its size.
    uintmax_t strokeBytes = SaveBoard(strokesPath, [&](BoardPage& page) { AddStrokes(page, strokes); });
    // A forged file of 200,000 bytes against 400 for one stroke gives 500 strokes. The division
    // rounds down, so the save below falls back to one stroke when the result is 0.
    strokes = static_cast<int>(static_cast<double>(forgedBytes) / static_cast<double>(strokeBytes));
    strokeBytes =
        SaveBoard(strokesPath, [&](BoardPage& page) { AddStrokes(page, strokes > 0 ? strokes : 1); });

    HBITMAP bitmap = Dib(kWidth, kHeight);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    tamo::bench::DcCanvas canvas(dc);
    bool opened = true;
    const auto openAndPaint = [&](const std::string& path) {
        // The path is copied because the returned function outlives this call; the canvas and the
        // flag are main's own and are reached by reference.
        return [&, path] {
            BoardDocument board;
            board.Open(path.c_str());
            RefPtr<BoardPage> page = board.GetPage(0);
            // One failed run, even the warm-up, keeps this false to the end.
            opened = opened && page;
            if (page)
                page->Draw(&canvas);
            // GDI may batch drawing calls; flushing finishes them inside the timed run, and before
            // SaveBitmap reads the pixels.
            GdiFlush();
        };
    };
    const std::vector<bench::Timing> timings =
        bench::MedianOfAlternatingRuns(rounds, {openAndPaint(forgedPath), openAndPaint(strokesPath)});
    bool saved = true;
    if (!savePrefix.empty()) {
        for (const auto& [path, suffix] :
             {std::pair{forgedPath, "-circles.bmp"}, std::pair{strokesPath, "-strokes.bmp"}}) {
            RECT all{0, 0, kWidth, kHeight};
            // The timed runs paint over one another without clearing, so the page is wiped to keep
            // their ink out of the saved picture.
            FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            openAndPaint(path)();
            // SaveBitmap stands first so that the second page is still written after the first has
            // failed.
            saved = SaveBitmap(bitmap, savePrefix + suffix) && saved;
        }
    }

    std::filesystem::remove(forgedPath);
    std::filesystem::remove(strokesPath);
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
    Gdiplus::GdiplusShutdown(gdiplus);
    CoUninitialize();
    if (!opened) {
        std::fprintf(stderr, "forged_board_bench: a saved board did not open\n");
        return 1;
    }
    if (!saved) {
        std::fprintf(stderr, "forged_board_bench: a page could not be saved under %s\n", savePrefix.c_str());
        return 1;
    }

    std::printf("open and paint of a %dx%d page (median of %d runs after a warm-up)\n", kWidth, kHeight,
                rounds);
    char forged[64];
    std::snprintf(forged, sizeof forged, "%d circles of radius %d", circles, static_cast<int>(radius));
    char baseline[64];
    std::snprintf(baseline, sizeof baseline, "%d strokes of %d points", strokes, kPointsPerStroke);
    // The timings keep the order of the list passed above, so the ratio is circles over strokes.
    bench::PrintAgainst(forged, timings[0], baseline, timings[1]);
    PrintPerMegabyte(forged, timings[0], forgedBytes);
    PrintPerMegabyte(baseline, timings[1], strokeBytes);
    return 0;
}
