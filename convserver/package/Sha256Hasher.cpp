/*
 * Computes a SHA-256 digest piece by piece over one CNG hash handle: the constructor opens
 * provider and hash, Add feeds bytes, and FinishHex ends the sum and spells it in hex. A null
 * m_hash marks a failed start, and both Add and FinishHex then report failure.
 */
#include "convserver/package/Sha256Hasher.h"

#include <climits>

namespace tamo::convserver {

namespace {

constexpr ULONG kDigestBytes = 32;

}  // namespace

Sha256Hasher::Sha256Hasher()
{
    if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&m_algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
        m_algorithm = nullptr;
        return;
    }
    if (!BCRYPT_SUCCESS(::BCryptCreateHash(m_algorithm, &m_hash, nullptr, 0, nullptr, 0, 0)))
        m_hash = nullptr;
}

Sha256Hasher::~Sha256Hasher()
{
    if (m_hash)
        ::BCryptDestroyHash(m_hash);
    if (m_algorithm)
        ::BCryptCloseAlgorithmProvider(m_algorithm, 0);
}

bool Sha256Hasher::Add(const void* data, size_t sizeBytes)
{
    auto* bytes = static_cast<UCHAR*>(const_cast<void*>(data));
    while (m_hash && sizeBytes > 0) {
        // BCryptHashData takes a 32-bit length, so a larger buffer goes in as pieces of at most
        // ULONG_MAX bytes.
        const ULONG chunk = sizeBytes > ULONG_MAX ? ULONG_MAX : static_cast<ULONG>(sizeBytes);
        if (!BCRYPT_SUCCESS(::BCryptHashData(m_hash, bytes, chunk, 0)))
            return false;
        bytes += chunk;
        sizeBytes -= chunk;
    }
    return m_hash != nullptr;
}

std::string Sha256Hasher::FinishHex()
{
    UCHAR digest[kDigestBytes];
    if (!m_hash || !BCRYPT_SUCCESS(::BCryptFinishHash(m_hash, digest, kDigestBytes, 0)))
        return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (UCHAR byte : digest) {
        // High half first: byte 0xA5 gives "a", then "5".
        text += kHex[byte >> 4];
        text += kHex[byte & 0x0f];
    }
    return text;
}

}  // namespace tamo::convserver
