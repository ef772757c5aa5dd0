#pragma once
// A source filter whose output pins (CSourceStream) each push samples from a
// thread of their own. The pins add themselves on construction.
#include <vector>

#include "platform/dshow/BaseFilter.h"

class CSourceStream;

class CSource : public CBaseFilter {
public:
    CSource(LPCTSTR name, LPUNKNOWN outer, CLSID classId, HRESULT* result);
    ~CSource() override;

    int GetPinCount() override;
    CBasePin* GetPin(int index) override;

    HRESULT AddPin(CSourceStream* pin);
    HRESULT RemovePin(CSourceStream* pin);
    CCritSec* pStateLock() { return &m_cStateLock; }

protected:
    std::vector<CSourceStream*> m_paStreams;
    CCritSec m_cStateLock;
};
