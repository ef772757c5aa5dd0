#include "convserver/convert/CPrinterToken.h"

#include "convserver/convert/PrintNamedObjects.h"

namespace tamo::convserver {

CPrinterToken::Holder::~Holder()
{
    ::ReleaseSemaphore(m_semaphore, 1, nullptr);
    ::CloseHandle(m_semaphore);
}

CPrinterToken::CPrinterToken(const std::wstring& name, int portCount) : m_name(name)
{
    if (portCount <= 0)
        return;
    const NamedObject semaphore = CreatePrintSemaphore(name, portCount);
    m_semaphore = semaphore.handle;
    m_error = semaphore.error;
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
    // A handle of the holder's own, so that a holder may outlive this object;
    // duplicated, not opened by name again, so it is the object checked.
    HANDLE semaphore = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), m_semaphore, ::GetCurrentProcess(), &semaphore, 0, FALSE,
                           DUPLICATE_SAME_ACCESS))
        return nullptr;
    if (::WaitForSingleObject(semaphore, timeoutMs) != WAIT_OBJECT_0) {
        ::CloseHandle(semaphore);
        return nullptr;
    }
    return std::make_unique<Holder>(semaphore);
}

}  // namespace tamo::convserver
