#pragma once
// One output of the tee: offers the input's type and passes on the input's
// allocator, so its samples go downstream unchanged.
#include "platform/dshow/BaseOutputPin.h"
#include "platform/dshow/PosPassThru.h"

class CInfTee;

class CTeeOutputPin : public CBaseOutputPin {
public:
    CTeeOutputPin(CInfTee* tee, CCritSec* lock, HRESULT* result, LPCWSTR name);
    ~CTeeOutputPin() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** out) override;

    HRESULT CheckConnect(IPin* pin) override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    // The allocator belongs upstream: its owner commits it.
    HRESULT Active() override { return S_OK; }
    HRESULT Inactive() override { return S_OK; }

private:
    CInfTee* m_pTee;
    CPosPassThru* m_pPosition = nullptr;
};
