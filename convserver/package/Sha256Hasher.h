#pragma once
// SHA-256 through the system's cryptography provider.
#include <windows.h>
#include <bcrypt.h>

#include <cstddef>
#include <string>

namespace tamo::convserver {

class Sha256Hasher {
public:
    // Check Valid(): the provider may be missing.
    Sha256Hasher();
    ~Sha256Hasher();
    Sha256Hasher(const Sha256Hasher&) = delete;
    Sha256Hasher& operator=(const Sha256Hasher&) = delete;

    bool Valid() const { return m_hash != nullptr; }
    bool Add(const void* data, size_t sizeBytes);
    // 64 lowercase hex digits, or empty on failure. Ends the hash.
    std::string FinishHex();

private:
    BCRYPT_ALG_HANDLE m_algorithm = nullptr;
    BCRYPT_HASH_HANDLE m_hash = nullptr;
};

}  // namespace tamo::convserver
