#pragma once
// Security attributes for a file or folder that the calling user, the local
// system and administrators may open, and nobody else. The list is protected,
// so a shared parent such as a machine-wide temporary folder adds no rights.
// The user is the one the calling thread acts for (its impersonation token
// when it has one), so a service working for a client grants that client.
#include <windows.h>

namespace tamo::security {

enum class AccessFrom {
    Anywhere = 1,
    // Refused to network logons, for objects a remote caller could reach.
    LocalMachineOnly,
};

class PrivateAccess {
public:
    // Check Valid(): without a descriptor, Attributes() is null and the
    // object would get the default rights.
    explicit PrivateAccess(AccessFrom from = AccessFrom::Anywhere);
    ~PrivateAccess();
    PrivateAccess(const PrivateAccess&) = delete;
    PrivateAccess& operator=(const PrivateAccess&) = delete;

    bool Valid() const { return m_descriptor != nullptr; }
    SECURITY_ATTRIBUTES* Attributes() { return Valid() ? &m_attributes : nullptr; }

private:
    PSECURITY_DESCRIPTOR m_descriptor = nullptr;
    SECURITY_ATTRIBUTES m_attributes{};
};

}  // namespace tamo::security
