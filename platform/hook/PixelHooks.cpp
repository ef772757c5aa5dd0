#include "platform/hook/PixelHooks.h"

#include <atomic>
#include <type_traits>

#include "platform/hook/ImportTablePatch.h"
#include "platform/hook/PixelTargetBuffer.h"

namespace tamo::hook {
namespace {

using GetPixelFunction = decltype(&::GetPixel);
using SetPixelFunction = decltype(&::SetPixel);
// The import slots take the replacements as they are: the types, calling
// convention included, must be exactly GDI's (i686 decorates stdcall).
static_assert(std::is_same_v<decltype(&RedirectedGetPixel), GetPixelFunction>);
static_assert(std::is_same_v<decltype(&RedirectedSetPixel), SetPixelFunction>);

// GDI's own functions, found by name: our module's import slots may be
// patched too and would lead back here.
struct GdiFunctions {
    GetPixelFunction getPixel;
    SetPixelFunction setPixel;
};

template <class Function>
Function GdiExport(const char* name)
{
    // The program imports gdi32, so it is loaded for the life of the process.
    const FARPROC address = GetProcAddress(GetModuleHandleW(L"gdi32.dll"), name);
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}

const GdiFunctions& Gdi()
{
    static const GdiFunctions functions{GdiExport<GetPixelFunction>("GetPixel"),
                                        GdiExport<SetPixelFunction>("SetPixel")};
    return functions;
}

// The target. The hooks compare g_target without a lock, so that calls on
// other device contexts cost one load; a write into the buffer holds
// g_targetLock, which SetPixelTarget and ClearPixelTarget take exclusively, so
// a buffer is never written after its owner cleared it.
std::atomic<HDC> g_target{nullptr};
SRWLOCK g_targetLock = SRWLOCK_INIT;
PixelTargetBuffer g_buffer;  // under g_targetLock
std::atomic<COLORREF> g_blendColour{0};
std::atomic<bool> g_windowMode{false};

// Installation, serialised by g_installLock. Allocated, not static, so that
// no destructor patches import tables while the process ends.
SRWLOCK g_installLock = SRWLOCK_INIT;
ImportTablePatch* g_patch = nullptr;

class ExclusiveLock {
public:
    explicit ExclusiveLock(SRWLOCK& lock) : m_lock(lock) { AcquireSRWLockExclusive(&m_lock); }
    ~ExclusiveLock() { ReleaseSRWLockExclusive(&m_lock); }
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;

private:
    SRWLOCK& m_lock;
};

bool IsTarget(HDC dc)
{
    return dc != nullptr && dc == g_target.load(std::memory_order_acquire);
}

}  // namespace

COLORREF WINAPI RedirectedGetPixel(HDC dc, int x, int y)
{
    // Black under the library's white ink: its result is then the coverage.
    if (IsTarget(dc) && g_windowMode.load(std::memory_order_relaxed)) {
        return 0;
    }
    return Gdi().getPixel(dc, x, y);
}

COLORREF WINAPI RedirectedSetPixel(HDC dc, int x, int y, COLORREF colour)
{
    if (IsTarget(dc)) {
        ExclusiveLock lock(g_targetLock);
        if (dc == g_target.load(std::memory_order_relaxed)) {
            const PixelInkMode mode =
                g_windowMode.load(std::memory_order_relaxed) ? PixelInkMode::Coverage : PixelInkMode::Opaque;
            return g_buffer.Write(x, y, colour, g_blendColour.load(std::memory_order_relaxed), mode);
        }
    }
    return Gdi().setPixel(dc, x, y, colour);
}

void InstallPixelHooks()
{
    ExclusiveLock lock(g_installLock);
    if (g_patch != nullptr) {
        return;
    }
    const ImportRedirect redirects[] = {
        {"gdi32.dll", "GetPixel", reinterpret_cast<void*>(Gdi().getPixel),
         reinterpret_cast<void*>(&RedirectedGetPixel)},
        {"gdi32.dll", "SetPixel", reinterpret_cast<void*>(Gdi().setPixel),
         reinterpret_cast<void*>(&RedirectedSetPixel)},
    };
    g_patch = new ImportTablePatch;
    for (HMODULE module : ProgramModules()) {
        g_patch->Patch(module, redirects);
    }
}

void RemovePixelHooks()
{
    ExclusiveLock lock(g_installLock);
    if (g_patch == nullptr) {
        return;
    }
    g_patch->Restore();
    delete g_patch;
    g_patch = nullptr;
}

bool PixelHooksInstalled()
{
    ExclusiveLock lock(g_installLock);
    return g_patch != nullptr;
}

void SetPixelTarget(HDC dc, const SIZE* size, DWORD* pixels)
{
    if (dc == nullptr) {
        return;
    }
    static_assert(sizeof(DWORD) == sizeof(uint32_t));
    ExclusiveLock lock(g_targetLock);
    g_buffer = size != nullptr ? PixelTargetBuffer(size->cx, size->cy, reinterpret_cast<uint32_t*>(pixels))
                               : PixelTargetBuffer();
    g_target.store(dc, std::memory_order_release);
}

void ClearPixelTarget(HDC dc)
{
    ExclusiveLock lock(g_targetLock);
    if (dc != nullptr && dc == g_target.load(std::memory_order_relaxed)) {
        g_target.store(nullptr, std::memory_order_release);
        g_buffer = PixelTargetBuffer();
    }
}

HDC GetPixelTarget()
{
    return g_target.load(std::memory_order_acquire);
}

void SetPixelBlendColor(COLORREF colour)
{
    g_blendColour.store(colour, std::memory_order_relaxed);
}

void SetPixelWindowMode()
{
    g_windowMode.store(true, std::memory_order_relaxed);
}

void ClearPixelWindowMode()
{
    g_windowMode.store(false, std::memory_order_relaxed);
}

bool PixelWindowModeSet()
{
    return g_windowMode.load(std::memory_order_relaxed);
}

}  // namespace tamo::hook
