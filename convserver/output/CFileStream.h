#pragma once
// A minimal COM stream over one Win32 file, opened for writing. The page
// savers hand it to GDI+; once the last reference is released the file is
// complete and closed. Sequential reads and writes and seeking work; the
// other stream operations answer E_NOTIMPL.
//
// Threads: only the reference count is thread-safe.
#include <windows.h>
#include <objidl.h>

namespace tamo::convserver {

class CFileStream final : public IStream {
public:
    // A new stream with one reference and no file.
    static CFileStream* Create();

    // Opens (or replaces) the file for writing, shared for reading.
    // E_INVALIDARG for a null name or when a file is already open.
    HRESULT CreateForWrite(const wchar_t* fileName);

    // IUnknown: IUnknown and IStream only.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // ISequentialStream
    HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG countBytes, ULONG* readBytes) override;
    HRESULT STDMETHODCALLTYPE Write(const void* buffer, ULONG countBytes, ULONG* writtenBytes) override;

    // IStream
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override;
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER newSize) override;
    HRESULT STDMETHODCALLTYPE CopyTo(IStream* target, ULARGE_INTEGER countBytes, ULARGE_INTEGER* readBytes,
                                     ULARGE_INTEGER* writtenBytes) override;
    // Flags 0 close the file early; any other flags are E_INVALIDARG.
    HRESULT STDMETHODCALLTYPE Commit(DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Revert() override;
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER countBytes,
                                         DWORD lockType) override;
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER countBytes,
                                           DWORD lockType) override;
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Clone(IStream** clone) override;

private:
    CFileStream() = default;
    ~CFileStream();
    CFileStream(const CFileStream&) = delete;
    CFileStream& operator=(const CFileStream&) = delete;

    LONG m_refCount = 1;
    HANDLE m_file = INVALID_HANDLE_VALUE;
};

// The HRESULT of the calling thread's last Win32 failure.
HRESULT LastWin32Result();

}  // namespace tamo::convserver
