/*
 * Replaces a file by way of a temporary neighbour. The constructor claims a free name by creating
 * an empty file, the caller fills it through TemporaryPath and closes it, and Commit flushes it
 * and moves it over the target. m_committed tells the destructor whether the temporary file is
 * still there to be deleted. Each system call has a Windows and a POSIX form, and failures surface
 * as std::system_error.
 */
#include "platform/wmf/asf/FileReplacement.h"

#include <cstdio>
#include <random>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tamo::wmf::asf {
namespace {

// Names taken by other files are skipped; this many misses in a row means
// something else is wrong with the folder.
constexpr int kMaxNameAttempts = 100;

// Appends to the whole file name, extension included: "a.wma" may become "a.wma.0012ab34.tmp". The
// suffix takes 13 characters and a terminator, which fits the 16-byte buffer.
std::filesystem::path CandidateName(const std::filesystem::path& target, std::mt19937& random)
{
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(random()));
    std::filesystem::path name = target;
    name += suffix;
    return name;
}

// Reads the thread's last error, so call it before anything else can overwrite that value.
std::system_error LastError(const char* what)
{
#ifdef _WIN32
    return {static_cast<int>(::GetLastError()), std::system_category(), what};
#else
    return {errno, std::generic_category(), what};
#endif
}

// Creates the file only when no file of that name exists. False when the
// name is taken; throws for any other failure.
bool CreateNew(const std::filesystem::path& path)
{
#ifdef _WIN32
    // CREATE_NEW, like O_EXCL below, makes the test for an existing file and the creation one
    // step, so no other process can take the name in between.
    const HANDLE file =
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
            return false;
        throw LastError("cannot create a temporary file");
    }
    ::CloseHandle(file);
#else
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (file < 0) {
        if (errno == EEXIST)
            return false;
        throw LastError("cannot create a temporary file");
    }
    ::close(file);
#endif
    return true;
}

void FlushToDisk(const std::filesystem::path& path)
{
#ifdef _WIN32
    // Share mode 0 makes this open fail while a writer still holds the file.
    const HANDLE file =
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw LastError("cannot open the temporary file");
    const bool flushed = ::FlushFileBuffers(file) != FALSE;
    // Captured even on success, because closing the handle could change the last error before it
    // is thrown.
    const std::system_error failure = LastError("cannot flush the temporary file");
    ::CloseHandle(file);
    if (!flushed)
        throw failure;
#else
    const int file = ::open(path.c_str(), O_WRONLY);
    if (file < 0)
        throw LastError("cannot open the temporary file");
    const bool flushed = ::fsync(file) == 0;
    const std::system_error failure = LastError("cannot flush the temporary file");
    ::close(file);
    if (!flushed)
        throw failure;
#endif
}

void MoveOnto(const std::filesystem::path& source, const std::filesystem::path& target)
{
#ifdef _WIN32
    if (!::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw LastError("cannot replace the file");
#else
    if (std::rename(source.c_str(), target.c_str()) != 0)
        throw LastError("cannot replace the file");
#endif
}

}  // namespace

FileReplacement::FileReplacement(std::filesystem::path target) : m_target(std::move(target))
{
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        std::filesystem::path candidate = CandidateName(m_target, random);
        // If no attempt succeeds the constructor throws and the destructor does not run, but then
        // no file was created either.
        if (CreateNew(candidate)) {
            m_temporary = std::move(candidate);
            return;
        }
    }
    throw std::system_error(std::make_error_code(std::errc::file_exists), "no free temporary file name");
}

FileReplacement::~FileReplacement()
{
    if (!m_committed) {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove(m_temporary, ignored);
    }
}

void FileReplacement::Commit()
{
    // Flushing comes first, so that the target's name does not point to content a crash could
    // still lose. If either step throws, m_committed stays false and the destructor removes the
    // temporary file.
    FlushToDisk(m_temporary);
    MoveOnto(m_temporary, m_target);
    m_committed = true;
}

}  // namespace tamo::wmf::asf
