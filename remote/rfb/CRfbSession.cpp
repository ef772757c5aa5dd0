#include "remote/rfb/CRfbSession.h"

namespace morvu {

CRfbSession::CRfbSession()
{
    CreateRenderer();
}

CRfbSession::~CRfbSession()
{
    Close();
}

void CRfbSession::CreateRenderer()
{
    m_renderer = std::make_unique<CAvRenderer>();
    m_refreshIntervalMs = CAvRenderer::kDefaultRefreshIntervalMs;
    m_renderer->SetRefreshInterval(m_refreshIntervalMs);
}

void CRfbSession::SetDataRedirect(IAvDataRedirect* redirect)
{
    m_redirect = redirect;
    if (m_renderer)
        m_renderer->SetDataRedirect(redirect);
}

void CRfbSession::SetRefreshInterval(std::uint32_t intervalMs)
{
    m_refreshIntervalMs = intervalMs;
    if (m_renderer)
        m_renderer->SetRefreshInterval(intervalMs);
}

void CRfbSession::SetDisplay(IAvDisplay* display)
{
    m_display = display;
    // A stopped reader keeps no pointer to the display it drew into (Start
    // hands it the session's): the display's owner may destroy it, and the
    // reader's own end would tell it once more.
    if (m_renderer && !m_renderer->IsRunning())
        m_renderer->SetDisplay(nullptr);
}

void CRfbSession::SetErrorHandler(CAvRenderer::ErrorHandler handler)
{
    m_errorHandler = std::move(handler);
    if (m_renderer)
        m_renderer->SetErrorHandler(m_errorHandler);
}

void CRfbSession::Start(IAvDataSource* source, const CRfbConnParams& params)
{
    // A closed session gets a new reader with what was set before.
    if (!m_renderer) {
        const std::uint32_t intervalMs = m_refreshIntervalMs;
        CreateRenderer();
        m_refreshIntervalMs = intervalMs;
        m_renderer->SetDataRedirect(m_redirect);
        m_renderer->SetErrorHandler(m_errorHandler);
    }
    m_source = source;
    m_params = params;
    m_renderer->SetDisplay(m_display);
    m_renderer->SetRefreshInterval(m_refreshIntervalMs);
    // Last: the reader's error handler may close or destroy this session on
    // the reader's thread before Start returns.
    m_renderer->Start(params, source);
}

void CRfbSession::Stop()
{
    if (m_source)
        m_source->Close();
    if (m_renderer)
        m_renderer->Stop();
}

void CRfbSession::RequestFullUpdate()
{
    if (m_renderer && m_source)
        m_renderer->RequestFullUpdate();
}

void CRfbSession::Close()
{
    if (m_renderer) {
        if (m_source)
            m_source->Close();
        // The reader's own error handler may be what closes the session.
        CAvRenderer::Dispose(std::move(m_renderer));
    }
    m_source.Reset();
}

}  // namespace morvu
