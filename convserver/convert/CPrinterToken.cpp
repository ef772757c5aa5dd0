#include "convserver/convert/CPrinterToken.h"

namespace tamo::convserver {

CPrinterToken::Holder::~Holder()
{
    ::ReleaseSemaphore(m_semaphore, 1, nullptr);
    ::CloseHandle(m_semaphore);
}

CPrinterToken::CPrinterToken(const std::wstring& name, int portCount) : m_name(name)
{
    if (portCount > 0)
        m_semaphore = ::CreateSemaphoreW(nullptr, portCount, portCount, name.c_str());
}

CPrinterToken::~CPrinterToken()
{
    if (m_semaphore)
        ::CloseHandle(m_semaphore);
}

std::unique_ptr<CPrinterToken::Holder> CPrinterToken::Acquire(DWORD timeoutMs)
{
    if (!m_semaphore)
        return nullptr;
    // A handle of the holder's own, so that a holder may outlive this object.
    HANDLE semaphore = ::OpenSemaphoreW(SEMAPHORE_ALL_ACCESS, FALSE, m_name.c_str());
    if (!semaphore)
        return nullptr;
    if (::WaitForSingleObject(semaphore, timeoutMs) != WAIT_OBJECT_0) {
        ::CloseHandle(semaphore);
        return nullptr;
    }
    return std::make_unique<Holder>(semaphore);
}

}  // namespace tamo::convserver
