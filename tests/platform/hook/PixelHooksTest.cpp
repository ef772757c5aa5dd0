// The pixel hooks under Wine: calls that a separate library makes through
// its import table are redirected on the target device context only, into
// the target's buffer, and reach GDI again once the hooks or the target go.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

#include "HookTestPainter.h"
#include "platform/hook/PixelHooks.h"
#include "platform/hook/PixelTargetBuffer.h"

namespace hook = tamo::hook;

namespace {

constexpr int kWidth = 8;
constexpr int kHeight = 6;
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr uint32_t kUntouched = 0x12345678u;

// A memory DC with a 32-bit top-down DIB section, whose pixels show what GDI
// itself wrote.
class DibDC {
public:
    DibDC()
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = kWidth;
        info.bmiHeader.biHeight = -kHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        m_dc = CreateCompatibleDC(nullptr);
        m_bitmap =
            CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&m_bits), nullptr, 0);
        m_previous = SelectObject(m_dc, m_bitmap);
    }
    ~DibDC()
    {
        SelectObject(m_dc, m_previous);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    DibDC(const DibDC&) = delete;
    DibDC& operator=(const DibDC&) = delete;

    HDC Get() const { return m_dc; }
    // The 0x00RRGGBB that GDI left at (x, y).
    uint32_t Rgb(int x, int y) const
    {
        GdiFlush();
        return m_bits[y * kWidth + x] & 0x00FFFFFFu;
    }

private:
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_previous = nullptr;
    uint32_t* m_bits = nullptr;
};

class PixelHooksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_buffer.assign(kWidth * kHeight, kUntouched);
        hook::InstallPixelHooks();
        SetTarget();
    }
    void TearDown() override
    {
        hook::ClearPixelTarget(m_target.Get());
        hook::ClearPixelWindowMode();
        hook::SetPixelBlendColor(0);
        hook::RemovePixelHooks();
    }

    void SetTarget()
    {
        const SIZE size{kWidth, kHeight};
        hook::SetPixelTarget(m_target.Get(), &size, reinterpret_cast<DWORD*>(m_buffer.data()));
    }
    // The buffer pixel of (x, y), counted from the top of the picture.
    uint32_t BufferAt(int x, int y) const { return m_buffer[(kHeight - 1 - y) * kWidth + x]; }
    bool BufferUntouched() const
    {
        for (uint32_t pixel : m_buffer) {
            if (pixel != kUntouched) {
                return false;
            }
        }
        return true;
    }

    DibDC m_target;
    DibDC m_other;
    std::vector<uint32_t> m_buffer;
};

TEST_F(PixelHooksTest, BoardModeWritesOpaqueColourIntoTheBuffer)
{
    EXPECT_EQ(PainterSetPixel(m_target.Get(), 0, 0, kRed), kRed);
    EXPECT_EQ(BufferAt(0, 0), 0xFFFF0000u);
    EXPECT_EQ(PainterSetPixel(m_target.Get(), 3, 5, RGB(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_EQ(BufferAt(3, 5), 0xFF010203u);
    // The device context itself is not painted.
    EXPECT_EQ(m_target.Rgb(0, 0), 0u);
    EXPECT_EQ(m_target.Rgb(3, 5), 0u);
}

TEST_F(PixelHooksTest, WindowModeBlendsCoverageAndReadsBlack)
{
    m_buffer.assign(m_buffer.size(), 0);
    hook::SetPixelWindowMode();
    hook::SetPixelBlendColor(kRed);

    EXPECT_EQ(PainterSetPixel(m_target.Get(), 2, 1, RGB(128, 128, 128)), RGB(128, 128, 128));
    EXPECT_EQ(BufferAt(2, 1), 0x80800000u);
    EXPECT_EQ(PainterSetPixel(m_target.Get(), 2, 1, RGB(64, 64, 64)), RGB(64, 64, 64));
    EXPECT_EQ(BufferAt(2, 1) >> 24, 128u);  // the larger alpha stays

    // Reads on the target are black in Window mode whatever the DC holds,
    // and what the DC holds in Board mode.
    SetPixelV(m_target.Get(), 4, 4, kGreen);
    EXPECT_EQ(PainterGetPixel(m_target.Get(), 4, 4), 0u);
    hook::ClearPixelWindowMode();
    EXPECT_EQ(PainterGetPixel(m_target.Get(), 4, 4), kGreen);
}

TEST_F(PixelHooksTest, OtherDeviceContextsReachGdiUnchanged)
{
    hook::SetPixelWindowMode();
    EXPECT_EQ(PainterSetPixel(m_other.Get(), 1, 1, kGreen), kGreen);
    EXPECT_EQ(m_other.Rgb(1, 1), 0x00FF00u);
    EXPECT_EQ(PainterGetPixel(m_other.Get(), 1, 1), kGreen);
    // GDI's own answers, not the colour passed: the colour a monochrome
    // bitmap really took, and the failure on no DC at all.
    const HDC mono = CreateCompatibleDC(nullptr);
    const COLORREF set = PainterSetPixel(mono, 0, 0, RGB(40, 200, 40));
    EXPECT_NE(set, RGB(40, 200, 40));
    EXPECT_EQ(set, PainterGetPixel(mono, 0, 0));
    DeleteDC(mono);
    EXPECT_EQ(PainterSetPixel(nullptr, 0, 0, kGreen), CLR_INVALID);
    EXPECT_EQ(PainterGetPixel(m_other.Get(), kWidth + 3, 0), CLR_INVALID);
    EXPECT_TRUE(BufferUntouched());
}

TEST_F(PixelHooksTest, WritesOutsideTheBufferAreDropped)
{
    for (const POINT p :
         {POINT{-1, 0}, POINT{0, -1}, POINT{kWidth, 0}, POINT{0, kHeight}, POINT{kWidth, kHeight}}) {
        EXPECT_EQ(PainterSetPixel(m_target.Get(), p.x, p.y, kRed), CLR_INVALID) << p.x << ", " << p.y;
    }
    EXPECT_TRUE(BufferUntouched());
}

TEST_F(PixelHooksTest, ClearedTargetGoesBackToGdi)
{
    hook::ClearPixelTarget(m_other.Get());  // not the target: nothing changes
    EXPECT_EQ(hook::GetPixelTarget(), m_target.Get());
    hook::SetPixelTarget(nullptr, nullptr, nullptr);  // ignored
    EXPECT_EQ(hook::GetPixelTarget(), m_target.Get());

    hook::ClearPixelTarget(m_target.Get());
    EXPECT_EQ(hook::GetPixelTarget(), nullptr);
    EXPECT_EQ(PainterSetPixel(m_target.Get(), 1, 2, kRed), kRed);
    EXPECT_EQ(m_target.Rgb(1, 2), 0xFF0000u);
    EXPECT_TRUE(BufferUntouched());
}

TEST_F(PixelHooksTest, LastTargetWins)
{
    const SIZE size{kWidth, kHeight};
    std::vector<uint32_t> second(kWidth * kHeight, 0);
    hook::SetPixelTarget(m_other.Get(), &size, reinterpret_cast<DWORD*>(second.data()));
    PainterSetPixel(m_target.Get(), 0, 0, kRed);
    PainterSetPixel(m_other.Get(), 0, 0, kGreen);
    EXPECT_EQ(m_target.Rgb(0, 0), 0xFF0000u);
    EXPECT_EQ(second[(kHeight - 1) * kWidth], 0xFF00FF00u);
    EXPECT_TRUE(BufferUntouched());
    hook::ClearPixelTarget(m_other.Get());
}

TEST_F(PixelHooksTest, InstallTwiceAttachesOnceAndRemoveTwiceIsHarmless)
{
    hook::InstallPixelHooks();
    EXPECT_TRUE(hook::PixelHooksInstalled());
    PainterSetPixel(m_target.Get(), 0, 0, kRed);
    EXPECT_EQ(BufferAt(0, 0), 0xFFFF0000u);

    // One removal undoes both installs: nothing stays stacked.
    hook::RemovePixelHooks();
    EXPECT_FALSE(hook::PixelHooksInstalled());
    EXPECT_EQ(PainterSetPixel(m_target.Get(), 1, 0, kRed), kRed);
    EXPECT_EQ(m_target.Rgb(1, 0), 0xFF0000u);
    EXPECT_EQ(BufferAt(1, 0), kUntouched);
    hook::RemovePixelHooks();
    EXPECT_EQ(PainterSetPixel(m_target.Get(), 2, 0, kRed), kRed);
    EXPECT_EQ(m_target.Rgb(2, 0), 0xFF0000u);

    // And they attach again.
    hook::InstallPixelHooks();
    PainterSetPixel(m_target.Get(), 3, 0, kRed);
    EXPECT_EQ(BufferAt(3, 0), 0xFFFF0000u);
}

TEST_F(PixelHooksTest, InstallAndRemoveFromManyThreadsEndInAConsistentState)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 40;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kRounds; ++i) {
                if ((i + t) % 2 == 0) {
                    hook::InstallPixelHooks();
                } else {
                    hook::RemovePixelHooks();
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    hook::InstallPixelHooks();
    PainterSetPixel(m_target.Get(), 0, 1, kRed);
    EXPECT_EQ(BufferAt(0, 1), 0xFFFF0000u);
    hook::RemovePixelHooks();
    EXPECT_EQ(PainterSetPixel(m_target.Get(), 0, 2, kRed), kRed);
    EXPECT_EQ(m_target.Rgb(0, 2), 0xFF0000u);
}

TEST_F(PixelHooksTest, NoWriteLandsInABufferAfterItsTargetWasCleared)
{
    // Another thread paints on the target while its owner clears it: once
    // ClearPixelTarget has returned the buffer may go, so nothing may follow.
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    std::thread painter([&] {
        for (int i = 0; !stop.load(); ++i) {
            PainterSetPixel(m_target.Get(), i % kWidth, (i / kWidth) % kHeight, RGB(i & 0xFF, 0, 0));
            calls.fetch_add(1);
        }
    });
    const auto waitForCalls = [&calls](int count) {
        const ULONGLONG deadline = GetTickCount64() + 10000;
        while (calls.load() < count && GetTickCount64() < deadline) {
            std::this_thread::yield();
        }
        return calls.load() >= count;
    };
    const bool paintedBefore = waitForCalls(1000);
    hook::ClearPixelTarget(m_target.Get());
    m_buffer.assign(m_buffer.size(), kUntouched);
    const bool paintedAfter = waitForCalls(calls.load() + 1000);
    stop.store(true);
    painter.join();
    ASSERT_TRUE(paintedBefore && paintedAfter);
    EXPECT_TRUE(BufferUntouched());
}

}  // namespace
