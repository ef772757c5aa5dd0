/*
 * Carries a converter's progress and failure to the callbacks bound before Start; an empty
 * callback is skipped. A failure takes two steps: SetConvError stores and logs it, and the control
 * object learns of it when ReportConvError passes the stored one on.
 */
#include "convserver/threads/CConvThread.h"

#include <utility>

#include "convserver/server/EventLog.h"

namespace tamo::convserver {

CConvThread::CConvThread(ConvRequest request) : m_request(std::move(request)) {}

CConvThread::~CConvThread()
{
    m_callbacks.error = nullptr;
    m_callbacks.complete = nullptr;
    m_callbacks.progress = nullptr;
    m_callbacks.converting = nullptr;
    m_callbacks.printing = nullptr;
}

void CConvThread::NotifyPrinting()
{
    if (m_callbacks.printing)
        m_callbacks.printing();
}

void CConvThread::NotifyConverting()
{
    if (m_callbacks.converting)
        m_callbacks.converting();
}

void CConvThread::NotifyProgress(LONG current, LONG total)
{
    if (m_callbacks.progress)
        m_callbacks.progress(current, total);
}

void CConvThread::NotifyComplete()
{
    if (m_callbacks.complete)
        m_callbacks.complete();
}

HRESULT CConvThread::SetConvError(HRESULT code, const std::wstring& text)
{
    m_errorCode = code;
    m_errorText = text;
    ReportServerEvent(text, kEventGeneralFailure, EventType::Error);
    return code;
}

void CConvThread::ReportConvError()
{
    // Failure codes are negative, so after S_OK or S_FALSE (1) nothing is reported.
    if (m_errorCode < 0 && m_callbacks.error)
        m_callbacks.error(m_errorCode, m_errorText.c_str());
}

}  // namespace tamo::convserver
