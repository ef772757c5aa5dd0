#pragma once
// The infinite pin tee: one input, and a new output each time the last
// output connects, so a capture branch can feed an encoder and a preview.
// Every output delivers the input's samples themselves (marked read-only),
// the same stream to each downstream filter.
#include <vector>

#include "platform/dshow/BaseFilter.h"

class CTeeInputPin;
class CTeeOutputPin;

// {C5E7C1F2-6B0B-4A55-9A1E-6E3A1C8D4B70}: ours, so it never shadows the system's tee.
extern const CLSID CLSID_TamoInfTee;

// Outputs beyond this are not offered: nobody builds a graph that wide.
constexpr int kMaxTeeOutputs = 64;

class CInfTee : public CBaseFilter {
public:
    CInfTee(LPUNKNOWN outer, HRESULT* result);
    ~CInfTee() override;

    static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* result);

    int GetPinCount() override;
    CBasePin* GetPin(int index) override;

    // Called by an output when it has connected: adds a spare when it was the last.
    void OutputConnected(CTeeOutputPin* pin);
    CTeeInputPin* Input() { return m_pInput; }
    // The outputs connected now. Pins live as long as the filter, so the
    // caller may deliver through them without holding the filter lock (a
    // downstream renderer may block delivery until it runs).
    std::vector<CTeeOutputPin*> ConnectedOutputs();

private:
    HRESULT AddOutput();

    CCritSec m_Lock;
    CTeeInputPin* m_pInput = nullptr;
    std::vector<CTeeOutputPin*> m_Outputs;
};

// The system's tee when it is there, else ours. S_OK with `*tee` holding a reference.
HRESULT CreateInfinitePinTee(IBaseFilter** tee);
