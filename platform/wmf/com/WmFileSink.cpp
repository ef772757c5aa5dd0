/*
 * Keeps one output file and lends it to one writer at a time. Open or OpenNew creates the file,
 * BeginFile lends it together with the index choice, and EndFile closes it, after which a new open
 * is needed before the next BeginFile. The in-use flag refuses opens and index changes while the
 * file is lent, and m_lock guards that flag, the file and the index choice together.
 */
#include "platform/wmf/com/WmFileSink.h"

#include "platform/wmf/com/NssBuffer.h"

namespace tamo::wmf {

void* WmFileSink::QueryBase(REFIID iid)
{
    if (iid == __uuidof(IWMWriterSink))
        return static_cast<IWMWriterSink*>(this);
    // The base interfaces of IWMWriterFileSink3 are matched one by one, because a COM query
    // compares exact IIDs and knows nothing of C++ inheritance.
    if (iid == __uuidof(IWMWriterFileSink))
        return static_cast<IWMWriterFileSink*>(this);
    if (iid == __uuidof(IWMWriterFileSink2))
        return static_cast<IWMWriterFileSink2*>(this);
    return nullptr;
}

HRESULT WmFileSink::Open(LPCWSTR path)
{
    return OpenFile(path, FileCreation::kReplace, FileDurability::kSyncedToDisk);
}

HRESULT WmFileSink::OpenNew(LPCWSTR path, FileDurability durability)
{
    return OpenFile(path, FileCreation::kNew, durability);
}

HRESULT WmFileSink::OpenFile(LPCWSTR path, FileCreation creation, FileDurability durability)
{
    if (!path)
        return E_POINTER;
    std::lock_guard hold(m_lock);
    // The writer holds a raw pointer to m_file from BeginFile to EndFile, so replacing the file
    // now would leave that pointer dangling.
    if (m_inUse)
        return E_UNEXPECTED;
    // An earlier file that no writer took is let go before the new one is created. If Create then
    // fails, the sink has no file and BeginFile returns E_UNEXPECTED.
    m_file.reset();
    return Win32FileOutput::Create(path, &m_file, creation, durability);
}

HRESULT WmFileSink::SetAutoIndexing(BOOL autoIndexing)
{
    std::lock_guard hold(m_lock);
    // BeginFile has already passed the choice to the writer, so a later change could not reach the
    // current file.
    if (m_inUse)
        return E_UNEXPECTED;
    m_autoIndexing = autoIndexing != FALSE;
    return S_OK;
}

HRESULT WmFileSink::GetAutoIndexing(BOOL* autoIndexing)
{
    if (!autoIndexing)
        return E_POINTER;
    std::lock_guard hold(m_lock);
    *autoIndexing = m_autoIndexing;
    return S_OK;
}

HRESULT WmFileSink::BeginFile(asf::AsfOutput** output, asf::Indexing* indexing)
{
    if (!output || !indexing)
        return E_POINTER;
    std::lock_guard hold(m_lock);
    if (!m_file || m_inUse)
        return E_UNEXPECTED;
    // From here until EndFile the sink still owns the output; the caller only borrows the pointer
    // and must not delete it.
    m_inUse = true;
    *output = m_file.get();
    *indexing = m_autoIndexing ? asf::Indexing::kSimpleIndex : asf::Indexing::kNone;
    return S_OK;
}

// Must follow the writer's last use of the borrowed output, which is destroyed here. The index
// choice is kept for the next file.
void WmFileSink::EndFile()
{
    std::lock_guard hold(m_lock);
    m_file.reset();
    m_inUse = false;
}

HRESULT WmFileSink::IsRealTime(WINBOOL* realTime)
{
    if (!realTime)
        return E_POINTER;
    *realTime = FALSE;
    return S_OK;
}

HRESULT WmFileSink::AllocateDataUnit(DWORD sizeBytes, INSSBuffer** unit)
{
    return NssBuffer::Create(sizeBytes, unit);
}

// Packet-level delivery and the file sink's own start/stop control belong to
// the system runtime's writer; ours writes the file through IAsfFileTarget.
HRESULT WmFileSink::OnHeader(INSSBuffer*)
{
    return E_NOTIMPL;
}
HRESULT WmFileSink::OnDataUnit(INSSBuffer*)
{
    return E_NOTIMPL;
}
HRESULT WmFileSink::OnEndWriting()
{
    return E_NOTIMPL;
}
HRESULT WmFileSink::OnDataUnitEx(WMT_FILESINK_DATA_UNIT*)
{
    return E_NOTIMPL;
}
HRESULT WmFileSink::Start(QWORD)
{
    return E_NOTIMPL;
}
HRESULT WmFileSink::Stop(QWORD)
{
    return E_NOTIMPL;
}
HRESULT WmFileSink::IsStopped(BOOL*)
{
    return E_NOTIMPL;
}
HRESULT WmFileSink::GetFileDuration(QWORD*)
{
    return E_NOTIMPL;
}
HRESULT WmFileSink::GetFileSize(QWORD*)
{
    return E_NOTIMPL;
}
HRESULT WmFileSink::Close()
{
    return E_NOTIMPL;
}
HRESULT WmFileSink::IsClosed(BOOL*)
{
    return E_NOTIMPL;
}
HRESULT WmFileSink::SetControlStream(WORD, BOOL)
{
    return E_NOTIMPL;
}
HRESULT WmFileSink::GetMode(DWORD*)
{
    return E_NOTIMPL;
}
HRESULT WmFileSink::SetUnbufferedIO(BOOL, BOOL)
{
    return E_NOTIMPL;
}
HRESULT WmFileSink::GetUnbufferedIO(BOOL*)
{
    return E_NOTIMPL;
}
HRESULT WmFileSink::CompleteOperations()
{
    return E_NOTIMPL;
}

}  // namespace tamo::wmf
