#pragma once
// One rendering run of the interpreter library: loads it by full path,
// connects the display device and the standard streams to the settings'
// display handler and runs the whole job in the constructor. The destructor
// ends the run and frees the library.
//
// Threads: the callbacks arrive on the constructing thread. Runs are
// serialised by GhostscriptMutex, which the caller holds around the object's
// whole life.
#include <windows.h>

#include <mutex>
#include <string>

#include "convserver/ghostscript/CGsSettings.h"
#include "convserver/ghostscript/GsApi.h"

namespace tamo::convserver {

// The process-wide lock around every rendering run.
std::mutex& GhostscriptMutex();

class CGhostscript {
public:
    // `libraryPath` must be a full path; a relative one is not loaded.
    CGhostscript(CGsSettings& settings, const std::wstring& libraryPath);
    ~CGhostscript();
    CGhostscript(const CGhostscript&) = delete;
    CGhostscript& operator=(const CGhostscript&) = delete;

    bool IsLoaded() const { return m_library != nullptr; }
    // The library loaded, an instance existed, and the job ran through.
    bool IsReady() const;
    int LastResult() const { return m_lastResult; }

private:
    bool ResolveEntryPoints();

    HMODULE m_library = nullptr;
    void* m_instance = nullptr;
    int m_handle = 0;
    int m_lastResult = 0;
    bool m_initialized = false;
    gs::DisplayCallback m_callback{};

    gs::NewInstanceFn m_newInstance = nullptr;
    gs::DeleteInstanceFn m_deleteInstance = nullptr;
    gs::SetStdioFn m_setStdio = nullptr;
    gs::SetPollFn m_setPoll = nullptr;
    gs::SetDisplayCallbackFn m_setDisplayCallback = nullptr;
    gs::InitWithArgsFn m_initWithArgs = nullptr;
    gs::RunStringBeginFn m_runStringBegin = nullptr;
    gs::RunStringContinueFn m_runStringContinue = nullptr;
    gs::RunStringEndFn m_runStringEnd = nullptr;
    gs::RunStringWithLengthFn m_runStringWithLength = nullptr;
    gs::RunStringFn m_runString = nullptr;
    gs::RunFileFn m_runFile = nullptr;
    gs::ExitFn m_exit = nullptr;
};

}  // namespace tamo::convserver
