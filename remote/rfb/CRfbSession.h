#pragma once
// The screen session the encoder kernel and the renderer filter hold: it owns
// the update reader and keeps the source, the display and the refresh
// interval.

#include <cstdint>
#include <memory>

#include "remote/rfb/CAvRenderer.h"
#include "remote/rfb/CRfbConnParams.h"
#include "remote/rfb/IAvDataSource.h"

namespace morvu {

class IAvDataRedirect;
class IAvDisplay;

class CRfbSession {
public:
    CRfbSession();
    ~CRfbSession();
    CRfbSession(const CRfbSession&) = delete;
    CRfbSession& operator=(const CRfbSession&) = delete;

    // Replaces the reader by a new one (the old one stops as it goes).
    void CreateRenderer();
    // A running reader keeps drawing into the display it started with: stop
    // it before that display goes.
    void SetDisplay(IAvDisplay* display);
    void SetDataRedirect(IAvDataRedirect* redirect);
    void SetRefreshInterval(std::uint32_t intervalMs);
    void SetErrorHandler(CAvRenderer::ErrorHandler handler);
    void Start(IAvDataSource* source, const CRfbConnParams& params);
    // Closes the source first: a reader blocked in a read ends when it fails.
    void Stop();
    // On the caller's thread (a recording's key point).
    void RequestFullUpdate();
    void Close();

    CAvRenderer* GetRenderer() const { return m_renderer.get(); }

private:
    CRfbConnParams m_params;
    RefPtr<IAvDataSource> m_source;
    std::unique_ptr<CAvRenderer> m_renderer;
    IAvDisplay* m_display = nullptr;
    IAvDataRedirect* m_redirect = nullptr;
    CAvRenderer::ErrorHandler m_errorHandler;
    std::uint32_t m_refreshIntervalMs = CAvRenderer::kDefaultRefreshIntervalMs;
};

}  // namespace morvu
