#pragma once
// The downloaded installer on disk. It is created exclusively under a fresh
// temporary name, so no file that was there before is written into, and it
// is only run while a handle that keeps writers out is open on it, after the
// bytes under that handle were checked.
//
// The download thread creates and writes it; the user-interface thread
// verifies, starts or deletes it after that thread has ended.
#include <windows.h>

#include <cstdint>
#include <string>

namespace tamo::update {

class CInstallerFile {
public:
    CInstallerFile() = default;
    CInstallerFile(const CInstallerFile&) = delete;
    CInstallerFile& operator=(const CInstallerFile&) = delete;
    // Closes what is open; the file itself stays (Delete removes it).
    ~CInstallerFile();

    // A new file in `folder` (with trailing backslash), write access, others
    // may only read. False when no new name could be created.
    bool Create(const std::string& folder);
    bool Write(const void* data, DWORD sizeBytes);
    void CloseWriter();

    // Opens the finished file so that nobody can write or delete it, and
    // checks its bytes against `sha256Hex` (64 lower-case hex digits; empty:
    // no hash to check). The handle stays open until Start or Delete.
    bool LockAndVerify(const std::string& sha256Hex);
    // Starts the verified file; GetLastError tells why it failed.
    bool Start();
    // Closes every handle and removes the file.
    void Delete();

    const std::string& Path() const { return m_path; }
    std::uint64_t SizeBytes() const { return m_sizeBytes; }

private:
    std::string m_path;
    HANDLE m_writer = INVALID_HANDLE_VALUE;
    HANDLE m_lock = INVALID_HANDLE_VALUE;
    std::uint64_t m_sizeBytes = 0;
};

// SHA-256 of what `file` reads from its current position to the end, as
// lower-case hex; empty on failure.
std::string Sha256OfFile(HANDLE file);

}  // namespace tamo::update
