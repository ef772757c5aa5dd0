// One side of the screen-reads benchmark (run-bench.sh runs it once per
// shape in every round): reads the screen POLLS times in one shape, the way
// the screen server reads it (the desktop window's DC into a kept 32-bit
// DIB section, one BitBlt and GdiFlush a read), once the script says "go".
// The script measures the CPU time of this process, the wineserver and the
// X server around it. Shapes, per poll:
//   joined  the sampler's sample rows as it reads them: two neighbouring
//           bands' rows in one read where they are close (what a poll reads)
//   rows    the same rows, one row a read
//   narrow  the same rows kCellColumns pixels wide
//   spans   the same rows two to a read, bands 0-1, 2-3 and so on, however
//           far apart
//   block   as many rows as there are bands in one read
//   chunks  the whole screen in reads of kMaxReadRows rows (a full check)
//
//     screen_reads_bench DIR SHAPE POLLS
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/ScriptSignals.h"
#include "deskfeed/sampling/ScanlineSampler.h"

namespace {

using morvu::IScreenReader;
using morvu::ScanlineSampler;
using tamo::bench::WaitForFile;

constexpr auto kFileWait = std::chrono::seconds(120);

int Fail(const std::string& text)
{
    std::fprintf(stderr, "screen_reads_bench: %s\n", text.c_str());
    return 1;
}

class Reader {
public:
    Reader()
    {
        m_screen = GetWindowDC(GetDesktopWindow());
        width = GetSystemMetrics(SM_CXSCREEN);
        height = GetSystemMetrics(SM_CYSCREEN);
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -IScreenReader::kMaxReadRows;  // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        if (m_screen)
            m_bitmap = CreateDIBSection(m_screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        m_memory = m_screen ? CreateCompatibleDC(m_screen) : nullptr;
        if (m_bitmap && m_memory)
            m_previous = SelectObject(m_memory, m_bitmap);
    }
    ~Reader()
    {
        if (m_memory) {
            SelectObject(m_memory, m_previous);
            DeleteDC(m_memory);
        }
        if (m_bitmap)
            DeleteObject(m_bitmap);
        if (m_screen)
            ReleaseDC(GetDesktopWindow(), m_screen);
    }
    bool Ready() const { return m_previous && width > 0 && height > 0; }

    bool Read(int left, int top, int right, int bottom)
    {
        if (!BitBlt(m_memory, 0, 0, right - left, bottom - top, m_screen, left, top, SRCCOPY | CAPTUREBLT))
            return false;
        GdiFlush();
        return true;
    }

    int width = 0;
    int height = 0;

private:
    HDC m_screen = nullptr;
    HDC m_memory = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_previous = nullptr;
};

bool Poll(Reader& reader, const std::string& shape, std::uint64_t poll)
{
    constexpr int kPitch = ScanlineSampler::kPitchRows;
    const int width = reader.width, height = reader.height;
    const int bands = (height + kPitch - 1) / kPitch;
    if (shape == "rows" || shape == "narrow") {
        const int right = shape == "rows" ? width : std::min(width, ScanlineSampler::kCellColumns);
        for (int band = 0; band < bands; ++band) {
            const int y = ScanlineSampler::SampleRow(band, poll, height);
            if (!reader.Read(0, y, right, y + 1))
                return false;
        }
        return true;
    }
    if (shape == "joined") {
        static std::vector<morvu::Rect> reads;
        ScanlineSampler::SampleReads(poll, width, height, reads);
        for (const morvu::Rect& r : reads) {
            if (!reader.Read(r.left, r.top, r.right, r.bottom))
                return false;
        }
        return true;
    }
    if (shape == "spans") {
        for (int band = 0; band < bands; band += 2) {
            const int top = ScanlineSampler::SampleRow(band, poll, height);
            const int bottom =
                band + 1 < bands ? ScanlineSampler::SampleRow(band + 1, poll, height) + 1 : top + 1;
            if (!reader.Read(0, top, width, bottom))
                return false;
        }
        return true;
    }
    if (shape == "block") {
        const int top = std::min(ScanlineSampler::SampleRow(0, poll, height), height - bands);
        return reader.Read(0, top, width, top + bands);
    }
    if (shape == "chunks") {
        for (int top = 0; top < height; top += IScreenReader::kMaxReadRows) {
            if (!reader.Read(0, top, width, std::min(top + IScreenReader::kMaxReadRows, height)))
                return false;
        }
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return Fail("usage: screen_reads_bench DIR joined|rows|narrow|spans|block|chunks POLLS");
    const std::string dir = argv[1], shape = argv[2];
    const int polls = std::atoi(argv[3]);
    if (polls <= 0)
        return Fail("POLLS must be a positive number");
    Reader reader;
    if (!reader.Ready())
        return Fail("the screen cannot be read");
    // A first poll outside the measured time: a wrong shape fails here.
    if (!Poll(reader, shape, 0))
        return Fail("cannot read the screen as " + shape);
    std::ofstream(dir + "\\ready-" + shape) << "ready\n";
    if (!WaitForFile(dir + "\\go-" + shape, kFileWait))
        return Fail("no go from the script");
    for (int poll = 1; poll <= polls; ++poll) {
        if (!Poll(reader, shape, static_cast<std::uint64_t>(poll)))
            return Fail("a read failed");
    }
    std::ofstream(dir + "\\done-" + shape) << "done\n";
    // The process lives on until the script has read its CPU time.
    if (!WaitForFile(dir + "\\measured-" + shape, kFileWait))
        return Fail("the script did not measure");
    return 0;
}
