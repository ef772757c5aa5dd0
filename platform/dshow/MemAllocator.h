#pragma once
// The allocator that owns one block of memory for all its samples.
#include "platform/dshow/BaseAllocator.h"

// Bounds what a peer's properties can make us allocate.
constexpr LONG kMaxAllocatorBuffers = 1024;
constexpr LONGLONG kMaxAllocatorBytes = 512LL << 20;

class CMemAllocator : public CBaseAllocator {
public:
    CMemAllocator(LPCTSTR name, LPUNKNOWN outer, HRESULT* result);
    ~CMemAllocator() override;

    static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* result);

    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;

protected:
    HRESULT Alloc() override;
    void Free() override;

private:
    void ReallyFree();

    LPBYTE m_pBuffer = nullptr;
};
