#pragma once
// A sample buffer of fixed capacity whose used length the caller sets.
#include <windows.h>
#include <wmsdkidl.h>

#include <utility>
#include <vector>

#include "platform/wmf/com/ComObject.h"

namespace tamo::wmf {

class NssBuffer final : public ComObject<INSSBuffer> {
public:
    // Largest sample the writer hands out: far above a raw camera frame.
    static constexpr DWORD kMaxBytes = 256u << 20;

    // E_INVALIDARG above kMaxBytes, E_OUTOFMEMORY when the memory is not there.
    static HRESULT Create(DWORD capacityBytes, INSSBuffer** buffer);
    // A buffer holding `bytes` (moved in, not copied), its length theirs;
    // E_INVALIDARG above kMaxBytes, `bytes` then left as they were.
    static HRESULT Adopt(std::vector<BYTE>&& bytes, INSSBuffer** buffer);

    HRESULT STDMETHODCALLTYPE GetLength(DWORD* length) override;
    HRESULT STDMETHODCALLTYPE SetLength(DWORD length) override;
    HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD* length) override;
    HRESULT STDMETHODCALLTYPE GetBuffer(BYTE** buffer) override;
    HRESULT STDMETHODCALLTYPE GetBufferAndLength(BYTE** buffer, DWORD* length) override;

private:
    explicit NssBuffer(DWORD capacityBytes) : m_bytes(capacityBytes), m_length(capacityBytes) {}
    explicit NssBuffer(std::vector<BYTE>&& bytes)
        : m_bytes(std::move(bytes)), m_length(static_cast<DWORD>(m_bytes.size()))
    {}
    std::vector<BYTE> m_bytes;
    DWORD m_length;
};

}  // namespace tamo::wmf
