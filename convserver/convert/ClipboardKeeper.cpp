/*
 * Copies the clipboard's contents on construction and sets the copies back on destruction.
 * GetClipboardData returns handles that stay the clipboard's, so each kept format is duplicated
 * into an entry. The entries own their copies until SetClipboardData accepts them; those it
 * refuses, or that cannot be restored, go through FreeEntry.
 */
#include "convserver/convert/ClipboardKeeper.h"

#include <cstring>

namespace tamo::convserver {

namespace {

// Twenty tries with 50 ms pauses give up after about one second.
constexpr int kOpenAttempts = 20;
constexpr DWORD kOpenPauseMs = 50;
// More than this of clipboard data is not kept.
constexpr SIZE_T kMaxKeptBytes = SIZE_T{256} << 20;

HANDLE CopyGlobal(HANDLE source, SIZE_T& keptBytes)
{
    const SIZE_T sizeBytes = GlobalSize(source);
    // The subtraction cannot wrap, as keptBytes grows only by sizes that passed this test. With
    // 200 MiB kept, a 60 MiB block is skipped and a later 50 MiB one still fits.
    if (sizeBytes == 0 || sizeBytes > kMaxKeptBytes - keptBytes)
        return nullptr;
    const void* from = GlobalLock(source);
    if (!from)
        return nullptr;
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, sizeBytes);
    if (copy) {
        std::memcpy(GlobalLock(copy), from, sizeBytes);
        GlobalUnlock(copy);
        keptBytes += sizeBytes;
    }
    GlobalUnlock(source);
    return copy;
}

void FreeEntry(UINT format, HANDLE data)
{
    // Each handle is freed by the counterpart of the call that copied it.
    if (format == CF_BITMAP)
        DeleteObject(data);
    else if (format == CF_ENHMETAFILE)
        DeleteEnhMetaFile(static_cast<HENHMETAFILE>(data));
    else
        GlobalFree(data);
}

}  // namespace

bool OpenClipboardPatiently()
{
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        if (OpenClipboard(nullptr))
            return true;
        Sleep(kOpenPauseMs);
    }
    return false;
}

ClipboardKeeper::ClipboardKeeper()
{
    if (!OpenClipboardPatiently())
        return;
    SIZE_T keptBytes = 0;
    for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) {
        const HANDLE data = GetClipboardData(format);
        if (!data)
            continue;
        HANDLE copy = nullptr;
        switch (format) {
            case CF_BITMAP:
                copy = CopyImage(data, IMAGE_BITMAP, 0, 0, 0);
                break;
            case CF_ENHMETAFILE:
                copy = CopyEnhMetaFile(static_cast<HENHMETAFILE>(data), nullptr);
                break;
            // A palette is a GDI handle and a metafile picture holds a further handle, so copying
            // bytes would not duplicate them.
            case CF_PALETTE:
            case CF_METAFILEPICT:
            case CF_OWNERDISPLAY:
            case CF_DSPBITMAP:
            case CF_DSPENHMETAFILE:
            case CF_DSPMETAFILEPICT:
                break;
            default:
                copy = CopyGlobal(data, keptBytes);
                break;
        }
        if (copy)
            m_entries.push_back({format, copy});
    }
    CloseClipboard();
    // Set even when no entry was kept: the destructor then still empties the clipboard of what the
    // conversion left.
    m_saved = true;
}

ClipboardKeeper::~ClipboardKeeper()
{
    if (!m_saved || !OpenClipboardPatiently()) {
        for (const Entry& entry : m_entries)
            FreeEntry(entry.format, entry.data);
        return;
    }
    EmptyClipboard();
    for (const Entry& entry : m_entries) {
        // The clipboard owns what it accepts.
        if (!SetClipboardData(entry.format, entry.data))
            FreeEntry(entry.format, entry.data);
    }
    CloseClipboard();
}

}  // namespace tamo::convserver
