#pragma once
// COM object identity for filters, pins and allocators: a delegating
// IUnknown that answers for an outer object when aggregated, and a count of
// live objects that lets a filter library know when it may unload.
#include <windows.h>
#include <unknwn.h>

struct INonDelegatingUnknown {
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;
};

// Counts the objects of this module that are alive.
class CBaseObject {
public:
    explicit CBaseObject(LPCTSTR name);
    virtual ~CBaseObject();
    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;

    static LONG ObjectsActive() { return s_objects; }

protected:
    LPCTSTR m_pName;

private:
    static volatile LONG s_objects;
};

class CUnknown : public INonDelegatingUnknown, public CBaseObject {
public:
    // `outer` is the controlling unknown when aggregated, else null. The
    // reference count starts at 0: the creator's QueryInterface takes the first.
    CUnknown(LPCTSTR name, LPUNKNOWN outer, HRESULT* result = nullptr);

    LPUNKNOWN GetOwner() const { return m_pUnknown; }

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

protected:
    volatile LONG m_cRef = 0;

private:
    LPUNKNOWN m_pUnknown;
};

// Hands out `unknown` as the interface asked for, with a reference added.
HRESULT GetInterface(LPUNKNOWN unknown, void** out);

// The IUnknown of a class deriving from CUnknown: everything goes to the
// owner, which is the object itself unless it is aggregated.
#define DECLARE_IUNKNOWN                                         \
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override \
    {                                                            \
        return GetOwner()->QueryInterface(iid, out);             \
    }                                                            \
    STDMETHODIMP_(ULONG) AddRef() override                       \
    {                                                            \
        return GetOwner()->AddRef();                             \
    }                                                            \
    STDMETHODIMP_(ULONG) Release() override                      \
    {                                                            \
        return GetOwner()->Release();                            \
    }
