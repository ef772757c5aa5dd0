/*
 * Puts the IStream interface over one Win32 file handle. An object starts with one reference and
 * no file, CreateForWrite gives it the handle, and dropping the last reference deletes the object
 * and closes the file. The handle is the only state besides the count: INVALID_HANDLE_VALUE means
 * that nothing is open, before the file is created as well as after Commit. Win32 errors are
 * passed on as HRESULTs.
 */
#include "convserver/output/CFileStream.h"

#include <new>

namespace tamo::convserver {

// Has to be called straight after the failing call, before another Win32 call can replace the
// error code. Access denied, code 5, becomes 0x80070005.
HRESULT LastWin32Result()
{
    const DWORD error = GetLastError();
    // A failure that left no error code must still read as a failure.
    return error == 0 ? E_FAIL : HRESULT_FROM_WIN32(error);
}

CFileStream* CFileStream::Create()
{
    return new (std::nothrow) CFileStream();
}

CFileStream::~CFileStream()
{
    if (m_file != INVALID_HANDLE_VALUE)
        CloseHandle(m_file);
}

HRESULT CFileStream::CreateForWrite(const wchar_t* fileName)
{
    // Refusing a second open keeps the first handle from being overwritten and lost. After Commit
    // has closed the file, the stream can be opened again.
    if (!fileName || m_file != INVALID_HANDLE_VALUE)
        return E_INVALIDARG;
    const HANDLE file = CreateFileW(fileName, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return LastWin32Result();
    m_file = file;
    return S_OK;
}

HRESULT CFileStream::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IStream)
        return E_NOINTERFACE;
    *out = static_cast<IStream*>(this);
    // The pointer handed out carries its own reference, which the receiver has to release.
    AddRef();
    return S_OK;
}

ULONG CFileStream::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_refCount));
}

ULONG CFileStream::Release()
{
    // The count is kept in a local because the member is gone after the delete.
    const LONG count = InterlockedDecrement(&m_refCount);
    if (count == 0)
        delete this;
    return static_cast<ULONG>(count);
}

HRESULT CFileStream::Read(void* buffer, ULONG countBytes, ULONG* readBytes)
{
    if (readBytes)
        *readBytes = 0;
    if (m_file == INVALID_HANDLE_VALUE)
        return E_UNEXPECTED;
    DWORD done = 0;
    if (!ReadFile(m_file, buffer, countBytes, &done, nullptr))
        return LastWin32Result();
    if (readBytes)
        *readBytes = done;
    return done == 0 ? S_FALSE : S_OK;
}

// A partial write still answers S_OK, so a caller that needs all bytes stored must compare the
// written count. S_FALSE means that no byte was written, which includes a request for none.
HRESULT CFileStream::Write(const void* buffer, ULONG countBytes, ULONG* writtenBytes)
{
    if (writtenBytes)
        *writtenBytes = 0;
    if (m_file == INVALID_HANDLE_VALUE)
        return E_UNEXPECTED;
    DWORD done = 0;
    if (!WriteFile(m_file, buffer, countBytes, &done, nullptr))
        return LastWin32Result();
    if (writtenBytes)
        *writtenBytes = done;
    return done == 0 ? S_FALSE : S_OK;
}

HRESULT CFileStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition)
{
    // STREAM_SEEK_SET has no branch: it takes this default, as does any unknown origin. The move
    // is signed, so -4 from the end of a 100-byte file gives position 96.
    DWORD method = FILE_BEGIN;
    if (origin == STREAM_SEEK_END)
        method = FILE_END;
    else if (origin == STREAM_SEEK_CUR)
        method = FILE_CURRENT;
    LARGE_INTEGER position{};
    if (!SetFilePointerEx(m_file, move, &position, method))
        return LastWin32Result();
    if (newPosition)
        newPosition->QuadPart = static_cast<ULONGLONG>(position.QuadPart);
    return S_OK;
}

HRESULT CFileStream::Commit(DWORD flags)
{
    if (flags != 0)
        return E_INVALIDARG;
    if (m_file == INVALID_HANDLE_VALUE)
        return S_OK;
    const HANDLE file = m_file;
    // The member is cleared before the close, so the destructor cannot close the handle again,
    // even if this close fails. Later writes answer E_UNEXPECTED, and another Commit with flags 0
    // answers S_OK.
    m_file = INVALID_HANDLE_VALUE;
    return CloseHandle(file) ? S_OK : LastWin32Result();
}

HRESULT CFileStream::SetSize(ULARGE_INTEGER)
{
    return E_NOTIMPL;
}

HRESULT CFileStream::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*)
{
    return E_NOTIMPL;
}

HRESULT CFileStream::Revert()
{
    return E_NOTIMPL;
}

HRESULT CFileStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD)
{
    return E_NOTIMPL;
}

HRESULT CFileStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD)
{
    return E_NOTIMPL;
}

HRESULT CFileStream::Stat(STATSTG*, DWORD)
{
    return E_NOTIMPL;
}

// Leaves the output pointer untouched, so a caller must go by the result alone.
HRESULT CFileStream::Clone(IStream**)
{
    return E_NOTIMPL;
}

}  // namespace tamo::convserver
