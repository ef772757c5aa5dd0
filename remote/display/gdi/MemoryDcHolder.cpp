/*
 * Creates a memory context or throws, and deletes it once.
 */
#include "remote/display/gdi/MemoryDcHolder.h"

#include "remote/display/gdi/SystemErrorText.h"

namespace morvu {

MemoryDcHolder::MemoryDcHolder(HDC reference) : GdiHandleHolder(::CreateCompatibleDC(reference))
{
    if (!m_handle)
        ThrowLastError();
}

MemoryDcHolder::~MemoryDcHolder()
{
    Delete();
}

void MemoryDcHolder::Delete()
{
    if (m_handle)
        ::DeleteDC(Dc());
    // Lets a derived constructor delete early: the destructor then finds nothing left.
    m_handle = nullptr;
}

}  // namespace morvu
