/*
 * Keeps a downloaded file on disk from its first byte to its launch and computes SHA-256 hashes.
 * Create opens a writer under a new name, Write appends and counts bytes, and LockAndVerify
 * replaces the writer with a read handle before comparing size and hash. Start needs that handle
 * open, and Delete closes both handles and removes the file. The path and byte count set while
 * writing carry over to the later steps.
 */
#include "app/update/CInstallerFile.h"

#include <bcrypt.h>

#include <vector>

namespace tamo::update {

namespace {

constexpr char kNamePrefix[] = "Ins";
constexpr int kNameAttempts = 64;
constexpr DWORD kHashChunkBytes = 64 * 1024;
constexpr ULONG kDigestBytes = 32;

void CloseIfOpen(HANDLE& handle)
{
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }
}

}  // namespace

CInstallerFile::~CInstallerFile()
{
    CloseIfOpen(m_writer);
    CloseIfOpen(m_lock);
}

bool CInstallerFile::Create(const std::string& folder)
{
    // GetTempFileName with a number of our own only makes the name;
    // CREATE_NEW then refuses any file that already has it.
    const UINT base = static_cast<UINT>(GetTickCount() ^ GetCurrentThreadId());
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        // GetTempFileName uses the low 16 bits. Setting the lowest bit keeps the number from being
        // 0, which would make the function pick a name and create the file itself. With base 0,
        // attempt 0 gives 1 and attempt 1 gives 7919.
        const UINT unique = ((base + static_cast<UINT>(attempt) * 7919u) & 0xFFFFu) | 1u;
        char name[MAX_PATH];
        if (!GetTempFileNameA(folder.c_str(), kNamePrefix, unique, name))
            return false;
        HANDLE file = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            m_writer = file;
            m_path = name;
            m_sizeBytes = 0;
            return true;
        }
        // Only a name already taken is worth another try; any other error ends the search.
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return false;
    }
    return false;
}

bool CInstallerFile::Write(const void* data, DWORD sizeBytes)
{
    DWORD written = 0;
    if (m_writer == INVALID_HANDLE_VALUE || !WriteFile(m_writer, data, sizeBytes, &written, nullptr) ||
        written != sizeBytes)
        return false;
    // Counts complete writes only; LockAndVerify compares this total with the size on disk.
    m_sizeBytes += written;
    return true;
}

void CInstallerFile::CloseWriter()
{
    CloseIfOpen(m_writer);
}

bool CInstallerFile::LockAndVerify(const std::string& sha256Hex)
{
    // The writer has to go first: the open below does not share writing, so it would fail beside a
    // write handle.
    CloseIfOpen(m_writer);
    CloseIfOpen(m_lock);
    if (m_path.empty())
        return false;
    // Read sharing only: while this handle is open nobody writes, renames or
    // deletes the file, so what is checked here is what runs.
    m_lock = CreateFileA(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_lock == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(m_lock, &size) || static_cast<std::uint64_t>(size.QuadPart) != m_sizeBytes)
        return false;
    // The new handle starts at offset 0, so the whole file is hashed. A failed hash comes back
    // empty and cannot equal a non-empty expected value, so it counts as a mismatch.
    return sha256Hex.empty() || Sha256OfFile(m_lock) == sha256Hex;
}

bool CInstallerFile::Start()
{
    if (m_lock == INVALID_HANDLE_VALUE) {
        // No system call has failed here, so the error for the caller is set by hand.
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    std::vector<char> commandLine(m_path.begin(), m_path.end());
    commandLine.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(m_path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Held until CreateProcess has returned, so writers stay shut out from the check through to
    // the launch.
    CloseIfOpen(m_lock);
    return true;
}

void CInstallerFile::Delete()
{
    // The lock handle does not share deletion, so DeleteFile would fail while it is open.
    CloseIfOpen(m_writer);
    CloseIfOpen(m_lock);
    if (!m_path.empty())
        DeleteFileA(m_path.c_str());
}

std::string Sha256OfFile(HANDLE file)
{
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
        return {};
    BCRYPT_HASH_HANDLE hash = nullptr;
    std::string hex;
    if (BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0))) {
        std::vector<UCHAR> buffer(kHashChunkBytes);
        bool ok = true;
        for (;;) {
            DWORD read = 0;
            if (!ReadFile(file, buffer.data(), kHashChunkBytes, &read, nullptr)) {
                ok = false;
                break;
            }
            if (read == 0)
                break;
            if (!BCRYPT_SUCCESS(BCryptHashData(hash, buffer.data(), read, 0))) {
                ok = false;
                break;
            }
        }
        UCHAR digest[kDigestBytes];
        if (ok && BCRYPT_SUCCESS(BCryptFinishHash(hash, digest, kDigestBytes, 0))) {
            static constexpr char kHex[] = "0123456789abcdef";
            for (UCHAR byte : digest) {
                // High half first: 0xA7 becomes "a7", and 32 bytes give 64 digits.
                hex += kHex[byte >> 4];
                hex += kHex[byte & 0x0f];
            }
        }
        BCryptDestroyHash(hash);
    }
    BCryptCloseAlgorithmProvider(algorithm, 0);
    return hex;
}

}  // namespace tamo::update
