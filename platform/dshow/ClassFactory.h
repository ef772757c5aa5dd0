#pragma once
// What a filter library tells the base classes about its COM classes: one
// template per class, in the array g_Templates the library defines.
#include "platform/dshow/DShowApi.h"

using AMOVIESETUP_MEDIATYPE = REGPINTYPES;
using AMOVIESETUP_PIN = REGFILTERPINS;

// The filter mapper's record of a filter: merit and pins (with media types),
// from which the graph manager chooses filters for Render and Connect.
struct AMOVIESETUP_FILTER {
    const CLSID* clsID;
    const WCHAR* strName;
    DWORD dwMerit;
    UINT nPins;
    const AMOVIESETUP_PIN* lpPin;
};

typedef CUnknown*(CALLBACK* LPFNNewCOMObject)(LPUNKNOWN outer, HRESULT* result);
typedef void(CALLBACK* LPFNInitRoutine)(BOOL loading, const CLSID* classId);

class CFactoryTemplate {
public:
    const WCHAR* m_Name;
    const CLSID* m_ClsID;
    LPFNNewCOMObject m_lpfnNew;
    LPFNInitRoutine m_lpfnInit;
    const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;

    BOOL IsClassID(REFCLSID classId) const { return IsEqualCLSID(*m_ClsID, classId); }
    CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* result) const { return m_lpfnNew(outer, result); }
};

// Defined by each filter library.
extern CFactoryTemplate g_Templates[];
extern int g_cTemplates;

// The module of the filter library (set by its DllMain).
extern HINSTANCE g_hInst;

class CClassFactory : public IClassFactory, public CBaseObject {
public:
    explicit CClassFactory(const CFactoryTemplate* factoryTemplate);

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP CreateInstance(LPUNKNOWN outer, REFIID iid, void** out) override;
    STDMETHODIMP LockServer(BOOL lock) override;

    static BOOL IsLocked() { return s_cLocked > 0; }

private:
    const CFactoryTemplate* m_pTemplate;
    volatile LONG m_cRef = 0;
    static volatile LONG s_cLocked;
};

// Registers (or removes) a filter with the filter mapper in `category`
// (the DirectShow filters category when null) under the instance name `instance`
// (the filter's name when null).
HRESULT AMovieSetupRegisterFilter2(const AMOVIESETUP_FILTER* filter, IFilterMapper2* mapper, BOOL registering,
                                   const CLSID* category = nullptr, const WCHAR* instance = nullptr);

// Registers or removes every class of g_Templates: the COM server entry of
// this module and, for templates with a filter record, the filter mapper entry.
STDAPI AMovieDllRegisterServer2(BOOL registering);

// Registers one COM class served by `modulePath` under HKLM; removes it when
// `modulePath` is null.
HRESULT AMovieSetupRegisterServer(REFCLSID classId, LPCWSTR description, LPCWSTR modulePath);
