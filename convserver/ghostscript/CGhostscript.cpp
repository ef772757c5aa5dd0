/*
 * Runs one interpreter job through the dynamically loaded library and routes its callbacks to the
 * settings' display handler. The constructor loads the library, resolves the entry points,
 * registers the handler under a small integer key and then runs the argument vector to its end.
 * The callback functions receive only that key, look the handler up in a shared, locked table and
 * forward the call. Teardown goes the other way and keeps the key until the instance is gone.
 */
#include "convserver/ghostscript/CGhostscript.h"

#include <shlwapi.h>

#include <map>

#include "convserver/ghostscript/IGsDisplayHandler.h"

namespace tamo::convserver {

namespace {

// The interpreter's "quit": a run that ended as -dBATCH asks, not an error.
constexpr int kQuitResult = -101;

// The display device hands back the number given as -dDisplayHandle, and the
// stream callbacks the caller handle of the instance. Both are small keys
// into this table, never addresses: a key survives the trip through an int.
std::mutex g_handlerLock;
// Borrowed pointers, guarded by g_handlerLock: a handler must outlive the CGhostscript that
// registered it.
std::map<int, IGsDisplayHandler*> g_handlers;
int g_lastKey = 0;

// Keys run from 1 to 32767 and then start again at 1, stepping over those still in use. Zero is
// never handed out, so m_handle == 0 can mean that nothing is registered.
int RegisterHandler(IGsDisplayHandler* handler)
{
    std::lock_guard lock(g_handlerLock);
    do {
        g_lastKey = g_lastKey >= 0x7fff ? 1 : g_lastKey + 1;
    } while (g_handlers.count(g_lastKey));
    g_handlers[g_lastKey] = handler;
    return g_lastKey;
}

void UnregisterHandler(int key)
{
    std::lock_guard lock(g_handlerLock);
    g_handlers.erase(key);
}

// The lock covers the lookup alone; the handler is called after its release. An unknown key gives
// null, and the callbacks then answer with a neutral value.
IGsDisplayHandler* FindHandler(void* handle)
{
    const auto key = static_cast<int>(reinterpret_cast<INT_PTR>(handle));
    std::lock_guard lock(g_handlerLock);
    const auto found = g_handlers.find(key);
    return found == g_handlers.end() ? nullptr : found->second;
}

int DisplayOpen(void* handle, void*)
{
    IGsDisplayHandler* handler = FindHandler(handle);
    return handler ? handler->Open() : 0;
}

int DisplayPreclose(void* handle, void*)
{
    IGsDisplayHandler* handler = FindHandler(handle);
    return handler ? handler->Preclose() : 0;
}

int DisplayClose(void* handle, void*)
{
    IGsDisplayHandler* handler = FindHandler(handle);
    return handler ? handler->Close() : 0;
}

int DisplayPresize(void* handle, void*, int width, int height, int raster, unsigned format)
{
    IGsDisplayHandler* handler = FindHandler(handle);
    return handler ? handler->Presize(width, height, raster, format) : 0;
}

int DisplaySize(void* handle, void*, int width, int height, int raster, unsigned format, unsigned char* image)
{
    IGsDisplayHandler* handler = FindHandler(handle);
    return handler ? handler->Size(width, height, raster, format, image) : 0;
}

int DisplaySync(void* handle, void*)
{
    IGsDisplayHandler* handler = FindHandler(handle);
    return handler ? handler->Sync() : 0;
}

int DisplayPage(void* handle, void*, int copies, int flush)
{
    IGsDisplayHandler* handler = FindHandler(handle);
    return handler ? handler->Page(copies, flush) : 0;
}

int TAMO_GSAPI StreamIn(void* caller, char* buffer, int length)
{
    IGsDisplayHandler* handler = FindHandler(caller);
    return handler ? handler->StdIn(buffer, length) : 0;
}

// Without a handler the full length is reported as written, since a smaller count would look like
// a failed write.
int TAMO_GSAPI StreamOut(void* caller, const char* text, int length)
{
    IGsDisplayHandler* handler = FindHandler(caller);
    return handler ? handler->StdOut(text, length) : length;
}

int TAMO_GSAPI StreamErr(void* caller, const char* text, int length)
{
    IGsDisplayHandler* handler = FindHandler(caller);
    return handler ? handler->StdErr(text, length) : length;
}

int TAMO_GSAPI StreamPoll(void* caller)
{
    IGsDisplayHandler* handler = FindHandler(caller);
    return handler ? handler->Poll() : 0;
}

template <typename Fn>
bool Resolve(HMODULE library, const char* name, Fn& entry)
{
    entry = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name)));
    return entry != nullptr;
}

}  // namespace

// The mutex is not recursive: a thread that already holds it must not lock it again.
std::mutex& GhostscriptMutex()
{
    static std::mutex mutex;
    return mutex;
}

// A failed step returns early and leaves what was acquired so far to the destructor. m_lastResult
// stays 0 when loading, resolving or creating the instance fails, so success is told by IsReady,
// not by LastResult.
CGhostscript::CGhostscript(CGsSettings& settings, const std::wstring& libraryPath)
{
    if (libraryPath.empty() || PathIsRelativeW(libraryPath.c_str()))
        return;
    // The library's own folder is searched for what it needs, not the
    // program's current folder.
    m_library = LoadLibraryExW(libraryPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!m_library)
        return;

    // The library keeps a pointer to this record during the run, so it is a member and not a
    // local. The entries not assigned here stay null.
    m_callback.sizeBytes = sizeof m_callback;
    m_callback.versionMajor = gs::kDisplayVersionMajor;
    m_callback.versionMinor = gs::kDisplayVersionMinor;
    m_callback.open = DisplayOpen;
    m_callback.preclose = DisplayPreclose;
    m_callback.close = DisplayClose;
    m_callback.presize = DisplayPresize;
    m_callback.size = DisplaySize;
    m_callback.sync = DisplaySync;
    m_callback.page = DisplayPage;

    if (!ResolveEntryPoints())
        return;

    IGsDisplayHandler* handler = settings.DisplayHandler();
    if (handler)
        m_handle = RegisterHandler(handler);
    void* caller = reinterpret_cast<void*>(static_cast<INT_PTR>(m_handle));
    if (m_newInstance(&m_instance, caller) < 0 || !m_instance) {
        m_instance = nullptr;
        return;
    }
    // The callback record has to be in place before the arguments run, because running them opens
    // the device.
    if (handler) {
        m_lastResult = m_setDisplayCallback(m_instance, &m_callback);
        if (m_lastResult != 0)
            return;
    }
    m_lastResult = m_setStdio(m_instance, StreamIn, StreamOut, StreamErr);
    if (m_lastResult != 0)
        return;
    // The handler's poll is what stops a run that takes too long.
    m_lastResult = m_setPoll(m_instance, StreamPoll);
    if (m_lastResult != 0)
        return;
    // BuildArgs must come first, in its own statement: ArgCount reads the size of the list it has
    // just rebuilt.
    char** argv = settings.BuildArgs(m_handle);
    m_lastResult = m_initWithArgs(m_instance, settings.ArgCount(), argv);
    m_initialized = m_lastResult == 0 || m_lastResult == kQuitResult;
}

// The order matters: ending the run can still call back into the handler, so the key is erased
// only after the instance is deleted, and the library, whose code all of this runs, is freed last.
CGhostscript::~CGhostscript()
{
    if (m_initialized)
        m_exit(m_instance);
    if (m_instance)
        m_deleteInstance(m_instance);
    if (m_handle)
        UnregisterHandler(m_handle);
    if (m_library)
        FreeLibrary(m_library);
}

bool CGhostscript::IsReady() const
{
    return m_library && m_instance && m_initialized;
}

bool CGhostscript::ResolveEntryPoints()
{
    // Not required: a library without it still serves.
    Resolve(m_library, "gsapi_run_file", m_runFile);
    // The chain stops at the first missing name and leaves the later pointers null. The
    // constructor then creates no instance, so the destructor calls none of them.
    return Resolve(m_library, "gsapi_new_instance", m_newInstance) &&
           Resolve(m_library, "gsapi_delete_instance", m_deleteInstance) &&
           Resolve(m_library, "gsapi_set_stdio", m_setStdio) &&
           Resolve(m_library, "gsapi_set_poll", m_setPoll) &&
           Resolve(m_library, "gsapi_set_display_callback", m_setDisplayCallback) &&
           Resolve(m_library, "gsapi_init_with_args", m_initWithArgs) &&
           Resolve(m_library, "gsapi_run_string_begin", m_runStringBegin) &&
           Resolve(m_library, "gsapi_run_string_continue", m_runStringContinue) &&
           Resolve(m_library, "gsapi_run_string_end", m_runStringEnd) &&
           Resolve(m_library, "gsapi_run_string_with_length", m_runStringWithLength) &&
           Resolve(m_library, "gsapi_run_string", m_runString) && Resolve(m_library, "gsapi_exit", m_exit);
}

}  // namespace tamo::convserver
