#pragma once
// The default display handler: keeps the size the device announces and
// copies every finished page into a GDI+ bitmap, which the converter then
// scales and saves. Standard input is empty; a converter that wants the
// interpreter's messages takes the output streams.
#include <windows.h>
#include <gdiplus.h>

#include <memory>
#include <mutex>

#include "convserver/ghostscript/IGsDisplayHandler.h"

namespace tamo::convserver {

class CGsDisplayHandler : public IGsDisplayHandler {
public:
    explicit CGsDisplayHandler(Gdiplus::PixelFormat format = PixelFormat24bppRGB);
    ~CGsDisplayHandler() override;

    int Open() override { return 0; }
    int Preclose() override { return 0; }
    int Close() override;
    // Both refuse (negative) a size beyond the server's page limits or a row
    // that cannot hold the pixels: Presize before the device allocates it.
    int Presize(int width, int height, int raster, unsigned format) override;
    int Size(int width, int height, int raster, unsigned format, unsigned char* image) override;
    int Sync() override { return 0; }
    int Page(int copies, int flush) override;
    unsigned DisplayFormat() const override;
    int StdIn(char*, int) override { return 0; }
    // The interpreter's messages are dropped unless a converter wants them.
    int StdOut(const char*, int length) override { return length; }
    int StdErr(const char*, int length) override { return length; }
    // Stops the run once the time limit set by StartClock has passed.
    int Poll() override;

    // Starts the run's time limit; a run without one is never stopped by Poll.
    void StartClock(DWORD limitMs);
    // The run was stopped because its time ran out.
    bool TimedOut() const { return m_timedOut; }

protected:
    // The last page, or null when none was copied; guarded by PageLock.
    Gdiplus::Bitmap* PageBitmap() const { return m_bitmap.get(); }
    std::mutex& PageLock() { return m_lock; }
    // Copies the device's image into the page bitmap; false on failure.
    bool CopyPage();

private:
    bool SizeAllowed(int width, int height, int raster) const;

    Gdiplus::PixelFormat m_format;
    int m_width = -1;
    int m_height = -1;
    int m_raster = -1;
    unsigned char* m_image = nullptr;
    std::unique_ptr<Gdiplus::Bitmap> m_bitmap;
    std::mutex m_lock;
    ULONGLONG m_deadlineMs = 0;
    bool m_timedOut = false;
};

}  // namespace tamo::convserver
