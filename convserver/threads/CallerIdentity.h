#pragma once
// The client a conversion runs for when the server runs as a service, under
// an account of its own: the client's token, taken while its StartConvert
// call is impersonated. Converters open the client's document (and start the
// applications that read it) only while their thread acts as the client
// (CallerImpersonation), so the service reads nothing its caller could not.
// A local server runs as its callers' own user and has no identity to take.
#include <windows.h>

#include <memory>

namespace tamo::convserver {

class CallerIdentity {
public:
    // Takes over `token`, an impersonation token opened with at least
    // TOKEN_IMPERSONATE and TOKEN_QUERY.
    explicit CallerIdentity(HANDLE token);
    ~CallerIdentity();
    CallerIdentity(const CallerIdentity&) = delete;
    CallerIdentity& operator=(const CallerIdentity&) = delete;

    // During an incoming COM call: the client's identity (CoImpersonateClient,
    // the thread's token, CoRevertToSelf). Null, with `result` the failure,
    // when COM cannot name the client.
    static std::shared_ptr<const CallerIdentity> OfComCaller(HRESULT& result);

    HANDLE Token() const { return m_token; }

private:
    HANDLE m_token;
};

}  // namespace tamo::convserver
