#pragma once
// The release signature of an update (see UpdateText.h): checked with the
// public key built into the program, so that nothing the network sends can
// start an installer the release key did not sign.
#include <cstdint>
#include <string>
#include <vector>

namespace tamo::update {

// The public key is the program file's RCDATA resource of this name: the
// two 32-byte coordinates of a P-256 point, x then y (big endian). A
// program built without one accepts no update.
inline constexpr wchar_t kUpdateKeyResourceName[] = L"UPDATE_KEY";
inline constexpr std::size_t kUpdateKeyBytes = 64;

// The key of the running program file; empty when it has none of the right
// size.
std::vector<std::uint8_t> BuiltInUpdateKey();

// True only when `signatureHex` is a valid signature by `publicKey` over
// SignedUpdateStatement(version, sha256Hex) and the hash is complete.
bool IsSignedUpdate(const std::vector<std::uint8_t>& publicKey, const std::string& version,
                    const std::string& sha256Hex, const std::string& signatureHex);

}  // namespace tamo::update
