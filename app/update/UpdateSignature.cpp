/*
 * Verifies an ECDSA P-256 signature over an update's version and hash with Windows CNG, and reads
 * the public key from the program's own resources. The check rebuilds the signed statement from
 * its arguments, hashes it, wraps the raw key in the blob form CNG imports, and hands digest and
 * signature to CNG. A failed step ends in false or an empty key, and an empty key fails the size
 * test.
 */
#include "app/update/UpdateSignature.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstring>

#include "app/update/UpdateText.h"

namespace tamo::update {

namespace {

constexpr ULONG kDigestBytes = 32;
constexpr ULONG kCoordinateBytes = 32;

// Closes its provider on destruction. A failed open leaves the handle null, so callers test Get()
// before use; copying is deleted because two owners would close the same handle twice.
class AlgorithmHandle {
public:
    explicit AlgorithmHandle(const wchar_t* name)
    {
        if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&m_handle, name, nullptr, 0)))
            m_handle = nullptr;
    }
    ~AlgorithmHandle()
    {
        if (m_handle)
            BCryptCloseAlgorithmProvider(m_handle, 0);
    }
    AlgorithmHandle(const AlgorithmHandle&) = delete;
    AlgorithmHandle& operator=(const AlgorithmHandle&) = delete;
    BCRYPT_ALG_HANDLE Get() const { return m_handle; }

private:
    BCRYPT_ALG_HANDLE m_handle = nullptr;
};

bool Sha256(const std::string& bytes, UCHAR (&digest)[kDigestBytes])
{
    AlgorithmHandle algorithm(BCRYPT_SHA256_ALGORITHM);
    if (!algorithm.Get())
        return false;
    BCRYPT_HASH_HANDLE hash = nullptr;
    // The null object buffer of length 0 makes CNG allocate the hash object itself;
    // BCryptDestroyHash frees it.
    if (!BCRYPT_SUCCESS(BCryptCreateHash(algorithm.Get(), &hash, nullptr, 0, nullptr, 0, 0)))
        return false;
    // A failed feed skips the finish, and keeping the outcome in `ok` lets the hash be destroyed
    // on both paths.
    const bool ok =
        BCRYPT_SUCCESS(BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                                      static_cast<ULONG>(bytes.size()), 0)) &&
        BCRYPT_SUCCESS(BCryptFinishHash(hash, digest, kDigestBytes, 0));
    BCryptDestroyHash(hash);
    return ok;
}

}  // namespace

std::vector<std::uint8_t> BuiltInUpdateKey()
{
    const HMODULE program = GetModuleHandleW(nullptr);
    const HRSRC resource = FindResourceW(program, kUpdateKeyResourceName, MAKEINTRESOURCEW(10));  // RT_RCDATA
    // The exact size is required before the bytes are touched, so the fixed-length copy at the end
    // cannot run past the resource.
    if (!resource || SizeofResource(program, resource) != kUpdateKeyBytes)
        return {};
    const HGLOBAL loaded = LoadResource(program, resource);
    const auto* bytes = loaded ? static_cast<const std::uint8_t*>(LockResource(loaded)) : nullptr;
    if (!bytes)
        return {};
    return std::vector<std::uint8_t>(bytes, bytes + kUpdateKeyBytes);
}

bool IsSignedUpdate(const std::vector<std::uint8_t>& publicKey, const std::string& version,
                    const std::string& sha256Hex, const std::string& signatureHex)
{
    std::vector<std::uint8_t> signature = HexBytes(signatureHex);
    // The memcpy of the key below relies on this size test. Malformed signature hex arrives here
    // as an empty vector and is refused too.
    if (publicKey.size() != kUpdateKeyBytes || sha256Hex.size() != kSha256HexDigits ||
        signature.size() != kSignatureBytes)
        return false;
    UCHAR digest[kDigestBytes];
    if (!Sha256(SignedUpdateStatement(version, sha256Hex), digest))
        return false;

    AlgorithmHandle algorithm(BCRYPT_ECDSA_P256_ALGORITHM);
    if (!algorithm.Get())
        return false;
    // CNG's public key blob is an 8-byte header (magic, then bytes per coordinate) followed
    // directly by x and y: 8 + 64 = 72 bytes.
    std::vector<UCHAR> blob(sizeof(BCRYPT_ECCKEY_BLOB) + kUpdateKeyBytes);
    BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, kCoordinateBytes};
    std::memcpy(blob.data(), &header, sizeof header);
    std::memcpy(blob.data() + sizeof header, publicKey.data(), kUpdateKeyBytes);
    BCRYPT_KEY_HANDLE key = nullptr;
    if (!BCRYPT_SUCCESS(BCryptImportKeyPair(algorithm.Get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, &key,
                                            blob.data(), static_cast<ULONG>(blob.size()), 0)))
        return false;
    // ECDSA takes no padding info, hence the null. The key is destroyed before the return, while
    // `algorithm` still holds its provider open.
    const NTSTATUS status = BCryptVerifySignature(key, nullptr, digest, kDigestBytes, signature.data(),
                                                  static_cast<ULONG>(signature.size()), 0);
    BCryptDestroyKey(key);
    return status == 0;  // STATUS_SUCCESS: any other status is a refusal
}

}  // namespace tamo::update
