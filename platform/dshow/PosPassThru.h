#pragma once
// IMediaSeeking of a filter without a source of its own: every call goes to
// the seeking interface of the output pin upstream of `pin`. The renderer
// keeps the media time of the sample it last rendered, for the position.
#include "platform/dshow/DShowApi.h"

class CPosPassThru : public CUnknown, public IMediaSeeking {
public:
    CPosPassThru(LPCTSTR name, LPUNKNOWN outer, HRESULT* result, IPin* pin);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** out) override;

    STDMETHODIMP GetCapabilities(DWORD* capabilities) override;
    STDMETHODIMP CheckCapabilities(DWORD* capabilities) override;
    STDMETHODIMP IsFormatSupported(const GUID* format) override;
    STDMETHODIMP QueryPreferredFormat(GUID* format) override;
    STDMETHODIMP GetTimeFormat(GUID* format) override;
    STDMETHODIMP IsUsingTimeFormat(const GUID* format) override;
    STDMETHODIMP SetTimeFormat(const GUID* format) override;
    STDMETHODIMP GetDuration(LONGLONG* duration) override;
    STDMETHODIMP GetStopPosition(LONGLONG* stop) override;
    STDMETHODIMP GetCurrentPosition(LONGLONG* current) override;
    STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                   const GUID* sourceFormat) override;
    STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                              DWORD stopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override;
    STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    STDMETHODIMP SetRate(double rate) override;
    STDMETHODIMP GetRate(double* rate) override;
    STDMETHODIMP GetPreroll(LONGLONG* preroll) override;

protected:
    // The upstream seeking interface with a reference, or an error.
    HRESULT GetPeerSeeking(IMediaSeeking** seeking);

private:
    IPin* m_pPin;
};

// The renderer's form: the current position is the media time of the last
// sample rendered, when the samples carry one.
class CRendererPosPassThru : public CPosPassThru {
public:
    CRendererPosPassThru(LPCTSTR name, LPUNKNOWN outer, HRESULT* result, IPin* pin);

    HRESULT RegisterMediaTime(IMediaSample* sample);
    HRESULT ResetMediaTime();
    STDMETHODIMP GetCurrentPosition(LONGLONG* current) override;

private:
    CCritSec m_PositionLock;
    LONGLONG m_StartMedia = 0;
    BOOL m_bReset = TRUE;
};
