#include "convserver/printjob/CPrintNotifyListener.h"

#include "convserver/printjob/SpoolFileCheck.h"
#include "platform/security/PrivateAccess.h"
#include "vprinter/common/PrintJobMessage.h"

namespace tamo::convserver {

namespace {

constexpr DWORD kIdlePollMs = 100;
constexpr LONG kQueryFailedExit = 100;

std::wstring Wide(const std::u16string& text)
{
    return std::wstring(text.begin(), text.end());
}

HANDLE CreateMailslotFor(const wchar_t* name)
{
    // Only this machine may write; where the system cannot apply that, the
    // mailslot still works with the default rights.
    security::PrivateAccess access(security::AccessFrom::LocalMachineOnly);
    HANDLE slot = ::CreateMailslotW(name, vprinter::kMaxPrintJobMessageBytes, MAILSLOT_WAIT_FOREVER,
                                    access.Attributes());
    if (slot == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_ALREADY_EXISTS && access.Valid())
        slot = ::CreateMailslotW(name, vprinter::kMaxPrintJobMessageBytes, MAILSLOT_WAIT_FOREVER, nullptr);
    return slot;
}

}  // namespace

std::vector<std::wstring> ServerMailslotNames()
{
    DWORD session = 0;
    if (!::ProcessIdToSessionId(::GetCurrentProcessId(), &session) ||
        session >= vprinter::kMaxPrintJobSessions)
        return {vprinter::kPrintJobMailslot};
    return {vprinter::kPrintJobMailslot, vprinter::SessionMailslotName(session)};
}

CPrintNotifyListener& CPrintNotifyListener::Instance()
{
    static CPrintNotifyListener listener(ServerMailslotNames(), DefaultSpoolFolders());
    return listener;
}

CPrintNotifyListener::CPrintNotifyListener(const wchar_t* mailslotName,
                                           std::vector<std::wstring> spoolFolders)
    : CPrintNotifyListener(std::vector<std::wstring>{mailslotName}, std::move(spoolFolders))
{}

CPrintNotifyListener::CPrintNotifyListener(const std::vector<std::wstring>& mailslotNames,
                                           std::vector<std::wstring> spoolFolders)
    : m_spoolFolders(std::move(spoolFolders))
{
    for (const std::wstring& name : mailslotNames) {
        m_mailslot = CreateMailslotFor(name.c_str());
        if (m_mailslot != INVALID_HANDLE_VALUE)
            break;
    }
    m_reader = std::make_unique<Reader>(*this);
    m_reader->Start();
}

CPrintNotifyListener::~CPrintNotifyListener()
{
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        for (auto& [id, job] : m_jobs)
            job->abortDoc();
        m_stop = true;
    }
    m_reader.reset();
    if (m_mailslot != INVALID_HANDLE_VALUE)
        ::CloseHandle(m_mailslot);
}

HRESULT CPrintNotifyListener::RegisterWaitingJob(IPrintJobListener* job)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    if (m_waiting || !job)
        return E_FAIL;
    m_waiting = job;
    return S_OK;
}

HRESULT CPrintNotifyListener::Unregister(IPrintJobListener* job)
{
    std::unique_lock<std::mutex> hold(m_lock);
    bool found = false;
    if (m_waiting == job) {
        m_waiting = nullptr;
        found = true;
    }
    for (auto entry = m_jobs.begin(); entry != m_jobs.end();) {
        if (entry->second == job) {
            entry = m_jobs.erase(entry);
            found = true;
        } else {
            ++entry;
        }
    }
    // The job may be destroyed once this returns: wait out a call into it.
    if (::GetCurrentThreadId() != m_readerThreadId.load())
        m_deliveryDone.wait(hold, [&] { return m_delivering != job; });
    return found ? S_OK : E_FAIL;
}

IPrintJobListener* CPrintNotifyListener::BeginDelivery(const std::wstring& id)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_jobs.find(id);
    m_delivering = found == m_jobs.end() ? nullptr : found->second;
    return m_delivering;
}

void CPrintNotifyListener::EndDelivery()
{
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_delivering = nullptr;
    }
    m_deliveryDone.notify_all();
}

void CPrintNotifyListener::Dispatch(const uint8_t* bytes, size_t byteCount)
{
    const std::u16string text = vprinter::DecodePrintJobMessage(bytes, byteCount);
    vprinter::PrintJobMessage message;
    // Nobody is trusted to send here: ids must look like the hook's.
    if (!vprinter::ParsePrintJobMessage(text, message) || !vprinter::IsJobIdShaped(message.id))
        return;
    const std::wstring id = Wide(message.id);

    if (message.event == vprinter::PrintJobEvent::StartDoc) {
        IPrintJobListener* job = nullptr;
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            if (!m_waiting)
                return;
            job = m_waiting;
            m_jobs.emplace(id, job);
            m_waiting = nullptr;
            m_delivering = job;
        }
        job->startDoc();
        EndDelivery();
        return;
    }

    std::wstring spoolFile;
    if (message.event == vprinter::PrintJobEvent::EndDoc) {
        spoolFile = CheckedSpoolFile(Wide(message.path), m_spoolFolders);
        if (spoolFile.empty())
            return;
    }
    IPrintJobListener* job = BeginDelivery(id);
    if (!job)
        return;
    if (message.event == vprinter::PrintJobEvent::ProcDoc)
        job->procDoc(message.byteCount);
    else
        job->endDoc(spoolFile);
    EndDelivery();
}

LONG CPrintNotifyListener::ReadLoop()
{
    m_readerThreadId = ::GetCurrentThreadId();
    std::vector<uint8_t> buffer(vprinter::kPrintJobReadBufferBytes);
    while (m_mailslot != INVALID_HANDLE_VALUE && !m_stop) {
        DWORD nextSize = 0;
        DWORD count = 0;
        if (!::GetMailslotInfo(m_mailslot, nullptr, &nextSize, &count, nullptr)) {
            m_stop = true;
            return kQueryFailedExit;
        }
        if (nextSize == MAILSLOT_NO_MESSAGE || count == 0) {
            ::Sleep(kIdlePollMs);
            continue;
        }
        DWORD read = 0;
        if (::ReadFile(m_mailslot, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr))
            Dispatch(buffer.data(), read);
    }
    return 0;
}

}  // namespace tamo::convserver
