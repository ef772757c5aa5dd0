#pragma once
// The class object of one COM class in a server process. It creates objects
// through a function, refuses aggregation, and counts LockServer on the
// process's ServerLocks. Its own references keep nothing alive: the server
// revokes it before it ends.
#include <windows.h>
#include <unknwn.h>

#include <atomic>
#include <functional>

namespace tamo::com {

class ClassFactory : public IClassFactory {
public:
    // Makes a new object and answers `iid` from it; the object is released
    // again when it does not answer.
    using Creator = std::function<HRESULT(REFIID iid, void** object)>;

    explicit ClassFactory(Creator creator);
    virtual ~ClassFactory() = default;
    ClassFactory(const ClassFactory&) = delete;
    ClassFactory& operator=(const ClassFactory&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

private:
    Creator m_creator;
    std::atomic<ULONG> m_references{1};
};

// CoRegisterClassObject for the lifetime of the object (multiple use, local
// server), CoRevokeClassObject at the end.
class ClassObjectRegistration {
public:
    ClassObjectRegistration() = default;
    ~ClassObjectRegistration() { Revoke(); }
    ClassObjectRegistration(const ClassObjectRegistration&) = delete;
    ClassObjectRegistration& operator=(const ClassObjectRegistration&) = delete;

    HRESULT Register(REFCLSID clsid, IClassFactory* factory);
    void Revoke();

private:
    DWORD m_cookie = 0;
    bool m_registered = false;
};

}  // namespace tamo::com
