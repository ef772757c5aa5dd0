/*
 * Keeps the list of output pins and owns them: the destructor deletes from the back until the list
 * is empty. That loop ends only because a pin takes itself out of the list while being destroyed.
 */
#include "platform/dshow/Source.h"

#include <algorithm>

#include "platform/dshow/SourceStream.h"

// The base is constructed before m_cStateLock, so it may store this address but must not lock it
// yet.
CSource::CSource(LPCTSTR name, LPUNKNOWN outer, CLSID classId, HRESULT* result)
    : CBaseFilter(name, outer, &m_cStateLock, classId, result)
{}

CSource::~CSource()
{
    // Each pin removes itself as it goes.
    while (!m_paStreams.empty())
        delete m_paStreams.back();
}

int CSource::GetPinCount()
{
    CAutoLock lock(&m_cStateLock);
    return static_cast<int>(m_paStreams.size());
}

CBasePin* CSource::GetPin(int index)
{
    CAutoLock lock(&m_cStateLock);
    if (index < 0 || index >= static_cast<int>(m_paStreams.size()))
        return nullptr;
    return m_paStreams[index];
}

HRESULT CSource::AddPin(CSourceStream* pin)
{
    CAutoLock lock(&m_cStateLock);
    m_paStreams.push_back(pin);
    IncrementPinVersion();
    return S_OK;
}

HRESULT CSource::RemovePin(CSourceStream* pin)
{
    CAutoLock lock(&m_cStateLock);
    auto found = std::find(m_paStreams.begin(), m_paStreams.end(), pin);
    if (found == m_paStreams.end())
        return S_FALSE;
    m_paStreams.erase(found);
    IncrementPinVersion();
    return S_OK;
}
