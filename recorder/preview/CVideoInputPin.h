#pragma once
// The preview renderer's input pin: offers the renderer's own image
// allocator, so samples arrive as DIB sections drawn with one blit.
#include "platform/dshow/RendererInputPin.h"

namespace morvu {

class CGdiVideoRenderer;

class CVideoInputPin : public CRendererInputPin {
public:
    CVideoInputPin(CGdiVideoRenderer* renderer, HRESULT* result);
    STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    // The image allocator's references are the filter's own: the pin lets go
    // of it without a release while the filter is being destroyed.
    void ForgetImageAllocator();

private:
    CGdiVideoRenderer* m_pVideoRenderer;
};

}  // namespace morvu
