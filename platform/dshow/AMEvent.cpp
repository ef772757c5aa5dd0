/*
 * Creates the event unsignalled; a failed creation leaves a null handle and sets the result.
 */
#include "platform/dshow/AMEvent.h"

CAMEvent::CAMEvent(EventReset reset, HRESULT* result)
    : m_hEvent(CreateEventW(nullptr, reset == EventReset::Manual, FALSE, nullptr))
{
    if (!m_hEvent && result)
        *result = E_OUTOFMEMORY;
}

CAMEvent::~CAMEvent()
{
    if (m_hEvent)
        CloseHandle(m_hEvent);
}
