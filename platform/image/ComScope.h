#pragma once

#include <objbase.h>

namespace tamo::image::detail {

// COM for the calling thread while the kit uses the imaging codecs: joins
// whatever the thread already has, and undoes only what it did itself.
class ComScope {
public:
    ComScope() : m_result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope()
    {
        if (SUCCEEDED(m_result))
            CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    HRESULT m_result;
};

}  // namespace tamo::image::detail
