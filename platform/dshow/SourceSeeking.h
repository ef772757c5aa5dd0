/*
 * Gives a source its IMediaSeeking side as an abstract base: the public methods answer callers,
 * and three pure virtual hooks let the derived source react to a change. The constructor is
 * protected, so only a derived class can be created. The lock arrives as a pointer and stays its
 * creator's, who must keep it alive as long as this object.
 */
#pragma once
// IMediaSeeking of a source in media time: keeps start, stop, rate and
// duration and tells the derived source through ChangeStart, ChangeStop and
// ChangeRate, called with the caller's lock held.
#include "platform/dshow/DShowApi.h"

class CSourceSeeking : public IMediaSeeking, public CUnknown {
public:
    // References taken here count on the owner, so a client holding the seeking interface keeps an
    // aggregating object alive.
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** out) override;

    STDMETHODIMP IsFormatSupported(const GUID* format) override;
    STDMETHODIMP QueryPreferredFormat(GUID* format) override;
    STDMETHODIMP SetTimeFormat(const GUID* format) override;
    STDMETHODIMP IsUsingTimeFormat(const GUID* format) override;
    STDMETHODIMP GetTimeFormat(GUID* format) override;
    STDMETHODIMP GetDuration(LONGLONG* duration) override;
    STDMETHODIMP GetStopPosition(LONGLONG* stop) override;
    STDMETHODIMP GetCurrentPosition(LONGLONG* current) override;
    STDMETHODIMP GetCapabilities(DWORD* capabilities) override;
    STDMETHODIMP CheckCapabilities(DWORD* capabilities) override;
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
    CSourceSeeking(LPCTSTR name, LPUNKNOWN outer, HRESULT* result, CCritSec* lock);

    // Since the lock is held, an override must not wait for a thread that needs the same lock.
    virtual HRESULT ChangeStart() = 0;
    virtual HRESULT ChangeStop() = 0;
    virtual HRESULT ChangeRate() = 0;

    // Reference times count units of 100 ns, so one second is 10,000,000.
    CRefTime m_rtDuration;
    CRefTime m_rtStart;
    CRefTime m_rtStop;
    double m_dRateSeeking = 1.0;
    DWORD m_dwSeekingCaps;
    CCritSec* m_pLock;
};
