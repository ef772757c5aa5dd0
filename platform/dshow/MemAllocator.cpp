#include "platform/dshow/MemAllocator.h"

#include <new>

CMemAllocator::CMemAllocator(LPCTSTR name, LPUNKNOWN outer, HRESULT* result)
    : CBaseAllocator(name, outer, result)
{}

CMemAllocator::~CMemAllocator()
{
    Decommit();
    ReallyFree();
}

CUnknown* WINAPI CMemAllocator::CreateInstance(LPUNKNOWN outer, HRESULT* result)
{
    auto* allocator = new (std::nothrow) CMemAllocator(TEXT("CMemAllocator"), outer, result);
    if (!allocator && result)
        *result = E_OUTOFMEMORY;
    return allocator;
}

STDMETHODIMP CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual)
{
    if (!request || !actual)
        return E_POINTER;
    // The alignment must be a power of two.
    if (request->cbAlign < 0 || (request->cbAlign & (request->cbAlign - 1)) != 0)
        return VFW_E_BADALIGN;
    ALLOCATOR_PROPERTIES adjusted = *request;
    if (adjusted.cbAlign == 0)
        adjusted.cbAlign = 1;
    // Rounds prefix plus buffer up to the alignment, as the samples are laid out.
    const LONG alignment = adjusted.cbAlign;
    if (adjusted.cbBuffer > 0 && adjusted.cbPrefix >= 0) {
        const LONGLONG whole =
            (static_cast<LONGLONG>(adjusted.cbBuffer) + adjusted.cbPrefix + alignment - 1) / alignment *
            alignment;
        if (whole > kMaxAllocatorBytes)
            return E_OUTOFMEMORY;
        adjusted.cbBuffer = static_cast<LONG>(whole - adjusted.cbPrefix);
    }
    return CBaseAllocator::SetProperties(&adjusted, actual);
}

HRESULT CMemAllocator::Alloc()
{
    HRESULT hr = CBaseAllocator::Alloc();
    if (FAILED(hr))
        return hr;
    if (m_lCount > kMaxAllocatorBuffers)
        return E_OUTOFMEMORY;
    const LONGLONG stride = static_cast<LONGLONG>(m_lSize) + m_lPrefix;
    if (stride * m_lCount > kMaxAllocatorBytes)
        return E_OUTOFMEMORY;
    ReallyFree();
    // One block; every sample begins `m_lPrefix` bytes into its slice.
    m_pBuffer = static_cast<LPBYTE>(
        VirtualAlloc(nullptr, static_cast<SIZE_T>(stride * m_lCount), MEM_COMMIT, PAGE_READWRITE));
    if (!m_pBuffer)
        return E_OUTOFMEMORY;
    for (LONG i = 0; i < m_lCount; ++i) {
        LPBYTE at = m_pBuffer + stride * i + m_lPrefix;
        auto* sample = new (std::nothrow) CMediaSample(TEXT("CMemAllocator sample"), this, &hr, at, m_lSize);
        if (!sample)
            return E_OUTOFMEMORY;
        sample->m_pNext = m_pFree;
        m_pFree = sample;
        ++m_lFree;
        ++m_lAllocated;
    }
    return S_OK;
}

void CMemAllocator::Free()
{
    // The memory stays for a later Commit with the same properties; the
    // destructor or a change of properties frees it.
}

void CMemAllocator::ReallyFree()
{
    while (m_pFree) {
        CMediaSample* next = m_pFree->m_pNext;
        delete m_pFree;
        m_pFree = next;
    }
    m_lFree = 0;
    m_lAllocated = 0;
    if (m_pBuffer)
        VirtualFree(m_pBuffer, 0, MEM_RELEASE);
    m_pBuffer = nullptr;
}
