/*
 * Builds a tee with one input and a growing list of outputs. The constructor makes the input and a
 * first output; when the last output connects, OutputConnected appends another, up to
 * kMaxTeeOutputs. Outputs are deleted only with the filter, which keeps the pointers from
 * ConnectedOutputs valid after the lock is released.
 */
#include "platform/dshow/tee/InfTee.h"

#include <new>
#include <string>

#include "platform/dshow/tee/TeeInputPin.h"
#include "platform/dshow/tee/TeeOutputPin.h"

const CLSID CLSID_TamoInfTee = {0xc5e7c1f2, 0x6b0b, 0x4a55, {0x9a, 0x1e, 0x6e, 0x3a, 0x1c, 0x8d, 0x4b, 0x70}};

CInfTee::CInfTee(LPUNKNOWN outer, HRESULT* result)
    : CBaseFilter(TEXT("Infinite pin tee"), outer, &m_Lock, CLSID_TamoInfTee, result)
{
    HRESULT hr = S_OK;
    m_pInput = new (std::nothrow) CTeeInputPin(this, &m_Lock, &hr);
    if (!m_pInput || FAILED(hr) || FAILED(AddOutput())) {
        if (result)
            *result = E_OUTOFMEMORY;
    }
}

CInfTee::~CInfTee()
{
    delete m_pInput;
    for (CTeeOutputPin* pin : m_Outputs)
        delete pin;
}

CUnknown* WINAPI CInfTee::CreateInstance(LPUNKNOWN outer, HRESULT* result)
{
    auto* tee = new (std::nothrow) CInfTee(outer, result);
    if (!tee && result)
        *result = E_OUTOFMEMORY;
    return tee;
}

HRESULT CInfTee::AddOutput()
{
    // At 64 outputs S_FALSE, a success code, tells the caller that nothing was added without
    // reporting an error.
    if (static_cast<int>(m_Outputs.size()) >= kMaxTeeOutputs)
        return S_FALSE;
    // Names follow the list's size: Output1, then Output2. They stay unique because outputs are
    // never removed.
    const std::wstring name = L"Output" + std::to_wstring(m_Outputs.size() + 1);
    HRESULT hr = S_OK;
    auto* pin = new (std::nothrow) CTeeOutputPin(this, &m_Lock, &hr, name.c_str());
    if (!pin)
        return E_OUTOFMEMORY;
    if (FAILED(hr)) {
        delete pin;
        return hr;
    }
    m_Outputs.push_back(pin);
    // Tells pin enumerators that their view of the list is out of date.
    IncrementPinVersion();
    return S_OK;
}

int CInfTee::GetPinCount()
{
    CAutoLock lock(&m_Lock);
    return 1 + static_cast<int>(m_Outputs.size());
}

CBasePin* CInfTee::GetPin(int index)
{
    CAutoLock lock(&m_Lock);
    if (index == 0)
        return m_pInput;
    if (index < 1 || index > static_cast<int>(m_Outputs.size()))
        return nullptr;
    // Index 0 is the input, so index 1 is m_Outputs[0]; with two outputs the valid indexes are 0
    // to 2.
    return m_Outputs[index - 1];
}

void CInfTee::OutputConnected(CTeeOutputPin* pin)
{
    CAutoLock lock(&m_Lock);
    // With Output1 and Output2 present, connecting Output1 adds nothing, while connecting Output2
    // adds Output3 as the new spare.
    if (!m_Outputs.empty() && m_Outputs.back() == pin)
        AddOutput();
}

std::vector<CTeeOutputPin*> CInfTee::ConnectedOutputs()
{
    CAutoLock lock(&m_Lock);
    std::vector<CTeeOutputPin*> connected;
    for (CTeeOutputPin* pin : m_Outputs) {
        if (pin->IsConnected())
            connected.push_back(pin);
    }
    return connected;
}

HRESULT CreateInfinitePinTee(IBaseFilter** tee)
{
    if (!tee)
        return E_POINTER;
    *tee = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_InfTee, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(tee))))
        return S_OK;
    HRESULT hr = S_OK;
    CUnknown* ours = CInfTee::CreateInstance(nullptr, &hr);
    if (!ours)
        return hr;
    if (FAILED(hr)) {
        delete ours;
        return hr;
    }
    // The count starts at 0. This reference makes it 1, a successful query 2, and the release
    // leaves 1 for the caller; after a failed query the release reaches 0 and deletes the tee.
    ours->NonDelegatingAddRef();
    hr = ours->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(tee));
    ours->NonDelegatingRelease();
    return hr;
}
