// The scoped GDI and module helpers against Wine's GDI: pixel formats of
// real device contexts, palettes, run-time functions, monitors, version
// blocks and the system's error texts.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "LogCapture.h"
#include "remote/display/gdi/BitmapHolder.h"
#include "remote/display/gdi/DcPixelFormat.h"
#include "remote/display/gdi/IconInfoHolder.h"
#include "remote/display/gdi/MemoryDcWithObject.h"
#include "remote/display/gdi/ModuleFile.h"
#include "remote/display/gdi/MonitorArea.h"
#include "remote/display/gdi/PaletteHolder.h"
#include "remote/display/gdi/PaletteSelection.h"
#include "remote/display/gdi/RuntimeFunction.h"
#include "remote/display/gdi/SystemErrorText.h"
#include "remote/display/gdi/WindowDcHolder.h"
#include "remote/rfb/CAvException.h"

namespace morvu::test {
namespace {

// A DIB section of the given layout; a memory DC with it selected answers
// with its format, as a display of that depth would.
HBITMAP MakeSection(int bitsPerPixel, DWORD compression, const DWORD* masks)
{
    // A BITMAPINFO with room for a full colour table, zeroed so that unused entries are black.
    struct {
        BITMAPINFOHEADER header;
        DWORD colours[256];
    } info{};
    info.header.biSize = sizeof info.header;
    info.header.biWidth = 4;
    info.header.biHeight = 4;
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(bitsPerPixel);
    info.header.biCompression = compression;
    // With BI_BITFIELDS the three masks for red, green and blue take the first places of the
    // colour table.
    if (masks)
        std::memcpy(info.colours, masks, 3 * sizeof(DWORD));
    // The call needs somewhere to put the address of the pixels, though the tests never touch
    // them. That memory belongs to the bitmap, which the caller must delete.
    void* bits = nullptr;
    return ::CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr,
                              0);
}

// One bitmap layout and the format expected from a device context holding it. A depth of 0 means
// that either 15 or 16 is accepted.
struct FormatCase {
    const char* name;
    int bitsPerPixel;
    DWORD compression;
    DWORD masks[3];
    // expected
    int bpp, depth, trueColour, redMax, greenMax, blueMax, redShift, greenShift, blueShift;
};

TEST(PixelFormatOfDc, ReadsTheFormatOfDeviceContextsOfEachDepth)
{
    // A 24-bit section is reported as 32 bits per pixel with depth 24, the same as a 32-bit one.
    // The palette case is not true colour, so its maxima and shifts are all 0. For 5-6-5, green
    // has six bits above five of blue: maximum 63, shift 5.
    const FormatCase cases[] = {
        // Wine answers BI_BITFIELDS with the 5-5-5 masks (depth 16); Windows BI_RGB (depth 15).
        {"16-bit BI_RGB", 16, BI_RGB, {}, 16, 0, 1, 31, 31, 31, 10, 5, 0},
        {"16-bit 565", 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, 16, 16, 1, 31, 63, 31, 11, 5, 0},
        {"24-bit", 24, BI_RGB, {}, 32, 24, 1, 255, 255, 255, 16, 8, 0},
        {"32-bit", 32, BI_RGB, {}, 32, 24, 1, 255, 255, 255, 16, 8, 0},
        {"8-bit palette", 8, BI_RGB, {}, 8, 8, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        HBITMAP section =
            MakeSection(c.bitsPerPixel, c.compression, c.compression == BI_BITFIELDS ? c.masks : nullptr);
        ASSERT_NE(section, nullptr);
        {
            // The inner scope ends the device context before the bitmap is deleted, because GDI
            // does not delete a bitmap that is still selected.
            const MemoryDcWithObject dc(nullptr, section);
            const PixelFormat pf = PixelFormatOfDc(dc);
            EXPECT_EQ(pf.bitsPerPixel, c.bpp);
            if (c.depth)
                EXPECT_EQ(pf.depth, c.depth);
            else
                EXPECT_TRUE(pf.depth == 15 || pf.depth == 16) << int{pf.depth};
            EXPECT_EQ(pf.trueColour, c.trueColour);
            EXPECT_EQ(pf.bigEndian, 0);
            EXPECT_EQ(pf.redMax, c.redMax);
            EXPECT_EQ(pf.greenMax, c.greenMax);
            EXPECT_EQ(pf.blueMax, c.blueMax);
            EXPECT_EQ(pf.redShift, c.redShift);
            EXPECT_EQ(pf.greenShift, c.greenShift);
            EXPECT_EQ(pf.blueShift, c.blueShift);
        }
        ::DeleteObject(section);
    }
    // The test display itself is 24-bit.
    const WindowDcHolder screen(nullptr);
    EXPECT_TRUE(PixelFormatOfDc(screen).trueColour);
}

TEST(GdiHolders, FailedAcquisitionsThrowTheSystemErrorAndHoldNothing)
{
    // A null device context asks for one compatible with the screen.
    const MemoryDcHolder memory(nullptr);
    EXPECT_NE(memory.Dc(), nullptr);
    try {
        // The number is no real GDI handle, so selecting it fails and the constructor must throw.
        // If it does not, FAIL records that and leaves the test; it throws nothing the catch could
        // swallow.
        const MemoryDcWithObject broken(nullptr, reinterpret_cast<HGDIOBJ>(static_cast<INT_PTR>(0x1234)));
        FAIL() << "selecting no object succeeded";
    } catch (const SystemErrException& e) {
        EXPECT_EQ(e.GetCode(), 11001);
    }
    // Made-up device context and icon handles check that the other constructors report failure in
    // the same way.
    EXPECT_THROW(BitmapHolder(reinterpret_cast<HDC>(static_cast<INT_PTR>(0x1234)), 4, 4), SystemErrException);
    EXPECT_THROW(IconInfoHolder(reinterpret_cast<HICON>(static_cast<INT_PTR>(0x4321))), SystemErrException);

    // LoadIcon gives a shared system icon, which must not be destroyed, so the test leaves it
    // alone.
    const IconInfoHolder icon(::LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION)));
    EXPECT_NE(icon.Info().hbmMask, nullptr);
}

TEST(PaletteHolder, SettingColoursGrowsThePaletteAndRefusesMoreThan256)
{
    PaletteHolder palette;
    EXPECT_EQ(palette.RecordedSize(), 0);
    // Channels carry 16 bits while a palette entry has 8, and the high byte is kept. The low byte
    // of red is 255 to show that it is cut and not rounded: entry 0 has 255 >> 8 = 0, and entry 55
    // has 14335 >> 8 = 55.
    PaletteHolder::Colour16 colours[56];
    for (int i = 0; i < 56; ++i)
        colours[i] = {static_cast<std::uint32_t>(i * 256 + 255), 0xFFFF, 0};
    // Entries 200 to 255 end exactly at the limit, and an empty palette must grow to hold them.
    palette.SetColours(200, 56, colours);
    EXPECT_EQ(palette.RecordedSize(), 256);
    PALETTEENTRY entries[256]{};
    // Asks GDI itself, so the real palette must have grown, not just the recorded size.
    EXPECT_EQ(::GetPaletteEntries(palette.Palette(), 0, 256, entries), 256u);
    EXPECT_EQ(entries[200].peRed, 0);
    EXPECT_EQ(entries[255].peRed, 55);
    EXPECT_EQ(entries[255].peGreen, 255);
    // 250 + 10 = 260 would pass the limit of 256, so the call is refused.
    EXPECT_THROW(palette.SetColours(250, 10, colours), InternalErrException);

    const MemoryDcHolder dc(nullptr);
    // Remembers the palette in place at the start, which must be back once the selection goes out
    // of scope.
    const HGDIOBJ before = ::GetCurrentObject(dc, OBJ_PAL);
    {
        const PaletteSelection selection(dc, palette.Palette());
        EXPECT_EQ(::GetCurrentObject(dc, OBJ_PAL), palette.Palette());
    }
    EXPECT_EQ(::GetCurrentObject(dc, OBJ_PAL), before);
}

TEST(RuntimeFunction, MissingLibrariesAndFunctionsAreLoggedNotThrown)
{
    // Created before the lookups so that their messages are captured.
    LogCapture log;
    {
        // Covers the three outcomes in turn: no library, a library without the function, and both
        // present. The failures must show through Found, as the constructors do not throw.
        const RuntimeFunction missing("tamo-no-such-library.dll", "Anything");
        EXPECT_FALSE(missing.Found());
        const RuntimeFunction noFunction("user32.dll", "TamoNoSuchFunction");
        EXPECT_FALSE(noFunction.Found());
        const RuntimeFunction found("user32.dll", "MonitorFromWindow");
        EXPECT_TRUE(found.Found());
    }
    // The number in brackets is the system error code, which differs between a failed load and a
    // failed function lookup.
    EXPECT_TRUE(log.Contains(LogLevels::SEVERE, "DLL tamo-no-such-library.dll not found (126)"));
    EXPECT_TRUE(log.Contains(LogLevels::SEVERE, "proc TamoNoSuchFunction not found in user32.dll (127)"));
}

TEST(MonitorArea, ATestWindowLiesOnTheTestDisplay)
{
    // Never shown: this suite runs beside the program's window tests, and a
    // shown pop-up would take the foreground from them.
    HWND window = ::CreateWindowExW(0, L"STATIC", L"monitor", WS_POPUP, 10, 10, 100, 100, nullptr, nullptr,
                                    nullptr, nullptr);
    const MonitorArea area(window);
    // The primary monitor starts at 0, 0 and the window stands at 10, 10, so its monitor must
    // match the primary screen's size.
    EXPECT_EQ(area.Monitor().left, 0);
    EXPECT_EQ(area.Monitor().right, ::GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(area.Monitor().bottom, ::GetSystemMetrics(SM_CYSCREEN));
    // The work area leaves out a task bar; without one both bottoms are equal.
    EXPECT_LE(area.WorkArea().bottom, area.Monitor().bottom);
    // Windows requires the structure's size to be filled in before it is asked for monitor data.
    EXPECT_EQ(area.Info().cbSize, sizeof(MONITORINFO));
    ::DestroyWindow(window);
}

TEST(ModuleFile, ProgramPathAndVersionBlocks)
{
    // A null module means the running program, so this check depends on the name of the test
    // executable.
    const std::string self = ModuleFilePath(nullptr);
    EXPECT_NE(self.find("remote_gdi_tests.exe"), std::string::npos) << self;

    // kernel32 is loaded in every Windows program and has a version block, so it needs no test
    // file.
    const std::string kernel = ModuleFilePath(::GetModuleHandleA("kernel32.dll"));
    const std::vector<std::uint8_t> block = FileVersionData(kernel.c_str());
    ASSERT_FALSE(block.empty());
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT size = 0;
    // The backslash asks for the root block. The returned pointer leads into the version data, so
    // the vector must outlive its use.
    ASSERT_TRUE(::VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &size));
    // The fixed signature that marks a valid VS_FIXEDFILEINFO.
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);

    EXPECT_THROW(FileVersionData("Z:\\tamo\\no such file.dll"), SystemErrException);
}

TEST(SystemErrorText, GivesTheSystemsMessageForTheLastError)
{
    ::SetLastError(ERROR_FILE_NOT_FOUND);
    // Read straight after the error is set, since other system calls may replace it. The words
    // looked for are English, so the system's messages must be too.
    const std::string text = LastErrorText();
    EXPECT_NE(text.find("not found"), std::string::npos) << text;
    ::SetLastError(ERROR_ACCESS_DENIED);
    try {
        ThrowLastError();
    } catch (const SystemErrException& e) {
        EXPECT_EQ(e.GetCode(), 11001);
        // Leaving out the first letter lets the word match with or without a capital.
        EXPECT_NE(e.GetText().find("ccess"), std::string::npos) << e.GetText();
    }
    try {
        ThrowNotImplemented();
    } catch (const InternalErrException& e) {
        EXPECT_EQ(e.GetText(), "Not implemented");
    }
}

}  // namespace
}  // namespace morvu::test
