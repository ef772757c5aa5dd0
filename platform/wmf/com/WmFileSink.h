#pragma once
// The writer's file sink: the file a recording goes to and whether it gets
// an index. Our writer reaches the file through IAsfFileTarget and lays out
// the container itself, so the packet-level sink calls are not served.
#include <windows.h>

#include <memory>
#include <mutex>

#include "platform/wmf/asf/AsfFileWriter.h"
#include "platform/wmf/com/ComObject.h"
#include "platform/wmf/com/WmfApi.h"
#include "platform/wmf/com/Win32FileOutput.h"

namespace tamo::wmf {

struct IAsfFileTarget : public IUnknown {
    // Hands the open file to one writer at a time; E_UNEXPECTED when no file
    // is open or another writer has it.
    virtual HRESULT STDMETHODCALLTYPE BeginFile(asf::AsfOutput** output, asf::Indexing* indexing) = 0;
    // The writer is done with the file: it is closed.
    virtual void STDMETHODCALLTYPE EndFile() = 0;
};

}  // namespace tamo::wmf

__CRT_UUID_DECL(tamo::wmf::IAsfFileTarget, 0x40abf97d, 0xdc62, 0x4fec, 0x80, 0xee, 0xf4, 0x1a, 0x9b, 0x6f,
                0x69, 0x44)

namespace tamo::wmf {

class WmFileSink final : public ComObject<IWMWriterFileSink3, IAsfFileTarget> {
public:
    // IWMWriterSink
    HRESULT STDMETHODCALLTYPE OnHeader(INSSBuffer* header) override;
    HRESULT STDMETHODCALLTYPE IsRealTime(WINBOOL* realTime) override;
    HRESULT STDMETHODCALLTYPE AllocateDataUnit(DWORD sizeBytes, INSSBuffer** unit) override;
    HRESULT STDMETHODCALLTYPE OnDataUnit(INSSBuffer* unit) override;
    HRESULT STDMETHODCALLTYPE OnEndWriting() override;
    // IWMWriterFileSink: creates the file at once, so a bad path fails here.
    HRESULT STDMETHODCALLTYPE Open(LPCWSTR path) override;
    // Like Open, but fails (ERROR_FILE_EXISTS) rather than replace a file,
    // and keeps the file as durable as asked (Open syncs it to disk).
    HRESULT OpenNew(LPCWSTR path, FileDurability durability);
    // IWMWriterFileSink2
    HRESULT STDMETHODCALLTYPE Start(QWORD startTime) override;
    HRESULT STDMETHODCALLTYPE Stop(QWORD stopTime) override;
    HRESULT STDMETHODCALLTYPE IsStopped(BOOL* stopped) override;
    HRESULT STDMETHODCALLTYPE GetFileDuration(QWORD* duration) override;
    HRESULT STDMETHODCALLTYPE GetFileSize(QWORD* sizeBytes) override;
    HRESULT STDMETHODCALLTYPE Close() override;
    HRESULT STDMETHODCALLTYPE IsClosed(BOOL* closed) override;
    // IWMWriterFileSink3
    HRESULT STDMETHODCALLTYPE SetAutoIndexing(BOOL autoIndexing) override;
    HRESULT STDMETHODCALLTYPE GetAutoIndexing(BOOL* autoIndexing) override;
    HRESULT STDMETHODCALLTYPE SetControlStream(WORD streamNumber, BOOL controlsStartAndStop) override;
    HRESULT STDMETHODCALLTYPE GetMode(DWORD* mode) override;
    HRESULT STDMETHODCALLTYPE OnDataUnitEx(WMT_FILESINK_DATA_UNIT* unit) override;
    HRESULT STDMETHODCALLTYPE SetUnbufferedIO(BOOL unbuffered, BOOL restrictMemory) override;
    HRESULT STDMETHODCALLTYPE GetUnbufferedIO(BOOL* unbuffered) override;
    HRESULT STDMETHODCALLTYPE CompleteOperations() override;
    // IAsfFileTarget
    HRESULT STDMETHODCALLTYPE BeginFile(asf::AsfOutput** output, asf::Indexing* indexing) override;
    void STDMETHODCALLTYPE EndFile() override;

protected:
    void* QueryBase(REFIID iid) override;

private:
    HRESULT OpenFile(LPCWSTR path, FileCreation creation, FileDurability durability);

    std::mutex m_lock;
    std::unique_ptr<Win32FileOutput> m_file;
    bool m_inUse = false;
    bool m_autoIndexing = false;
};

}  // namespace tamo::wmf
