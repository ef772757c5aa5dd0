/*
 * Implements a COM sample buffer over a byte vector that is sized at creation and not resized
 * afterwards, so pointers handed out stay valid until the last reference is released. Create and
 * Adopt are the ways in, and both return an object holding one reference that belongs to the
 * caller.
 */
#include "platform/wmf/com/NssBuffer.h"

#include <new>

namespace tamo::wmf {

HRESULT NssBuffer::Create(DWORD capacityBytes, INSSBuffer** buffer)
{
    if (!buffer)
        return E_POINTER;
    *buffer = nullptr;
    if (capacityBytes > kMaxBytes)
        return E_INVALIDARG;
    // Exceptions must not cross the COM boundary, so a failed allocation becomes a result code.
    try {
        *buffer = new NssBuffer(capacityBytes);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT NssBuffer::Adopt(std::vector<BYTE>&& bytes, INSSBuffer** buffer)
{
    if (!buffer)
        return E_POINTER;
    *buffer = nullptr;
    // Checked before the move; the limit also keeps the size within a DWORD.
    if (bytes.size() > kMaxBytes)
        return E_INVALIDARG;
    try {
        *buffer = new NssBuffer(std::move(bytes));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT NssBuffer::GetLength(DWORD* length)
{
    if (!length)
        return E_POINTER;
    *length = m_length;
    return S_OK;
}

HRESULT NssBuffer::SetLength(DWORD length)
{
    // The length may shrink or grow within the capacity; the bytes themselves are untouched.
    if (length > m_bytes.size())
        return E_INVALIDARG;
    m_length = length;
    return S_OK;
}

HRESULT NssBuffer::GetMaxLength(DWORD* length)
{
    if (!length)
        return E_POINTER;
    *length = static_cast<DWORD>(m_bytes.size());
    return S_OK;
}

HRESULT NssBuffer::GetBuffer(BYTE** buffer)
{
    if (!buffer)
        return E_POINTER;
    *buffer = m_bytes.data();
    return S_OK;
}

HRESULT NssBuffer::GetBufferAndLength(BYTE** buffer, DWORD* length)
{
    if (!buffer || !length)
        return E_POINTER;
    *buffer = m_bytes.data();
    *length = m_length;
    return S_OK;
}

}  // namespace tamo::wmf
