/*
 * Writes a recording through a Win32 file handle, either straight through or gathering small
 * appends in memory first. The object tracks the handle's position and the furthest byte written,
 * so appends seek only after a write elsewhere. Gathered bytes go out before WriteAt, Sync and
 * destruction, which keeps the writes in order.
 */
#include "platform/wmf/com/Win32FileOutput.h"

#include <algorithm>

#include "platform/wmf/asf/AsfError.h"

namespace tamo::wmf {
namespace {

// WriteFile counts in a DWORD, so larger spans are split: 3 GiB takes at least three writes.
constexpr DWORD kMaxWriteBytes = 1u << 30;
constexpr uint64_t kUnknownPosition = ~uint64_t{0};

}  // namespace

HRESULT Win32FileOutput::Create(const std::wstring& path, std::unique_ptr<Win32FileOutput>* output,
                                FileCreation creation, FileDurability durability)
{
    // CREATE_NEW fails if the file exists; CREATE_ALWAYS empties it.
    const DWORD disposition = creation == FileCreation::kNew ? CREATE_NEW : CREATE_ALWAYS;
    // Others may read the file while it grows (a recording is readable as it is written).
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return HRESULT_FROM_WIN32(GetLastError());
    output->reset(new Win32FileOutput(file, durability));
    return S_OK;
}

Win32FileOutput::~Win32FileOutput()
{
    try {
        // A destructor must not throw, so callers who need to learn of a failed last write call
        // Sync first.
        WriteGathered();
    } catch (const asf::AsfError&) {
        // the file keeps what reached it
    }
    CloseHandle(m_file);
}

void Win32FileOutput::Seek(uint64_t offset)
{
    // Leaves m_positionBytes alone; each caller updates it once the seek has succeeded.
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(m_file, position, nullptr, FILE_BEGIN))
        throw asf::AsfError("cannot position in the recording file", GetLastError());
}

void Win32FileOutput::WriteHere(std::span<const uint8_t> bytes)
{
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), kMaxWriteBytes));
        DWORD written = 0;
        const bool wrote = WriteFile(m_file, bytes.data(), chunk, &written, nullptr) != FALSE;
        // A success that wrote nothing counts as a fault, otherwise the loop would never end.
        if (!wrote || written == 0) {
            const DWORD error = wrote ? ERROR_WRITE_FAULT : GetLastError();
            // This value makes the next append seek to the end again.
            m_positionBytes = kUnknownPosition;  // part of the bytes may have gone
            throw asf::AsfError("cannot write the recording file", error);
        }
        bytes = bytes.subspan(written);
        m_positionBytes += written;
        // Rewriting earlier bytes leaves the end alone: 50 bytes at 100 in a 5000-byte file keep
        // it at 5000.
        m_endBytes = std::max(m_endBytes, m_positionBytes);
    }
}

void Win32FileOutput::WriteAtEnd(std::span<const uint8_t> bytes)
{
    if (m_positionBytes != m_endBytes) {
        Seek(m_endBytes);
        m_positionBytes = m_endBytes;
    }
    WriteHere(bytes);
}

void Win32FileOutput::WriteGathered()
{
    if (m_gathered.empty())
        return;
    // Dropped also when the write fails: a failed write fails the file.
    try {
        WriteAtEnd(m_gathered);
    } catch (...) {
        m_gathered.clear();
        throw;
    }
    m_gathered.clear();
}

void Win32FileOutput::Append(std::span<const uint8_t> bytes)
{
    if (m_durability == FileDurability::kSyncedToDisk) {
        WriteAtEnd(bytes);
        return;
    }
    // A block too large to gather also forces out whatever is waiting, so it cannot overtake
    // earlier bytes.
    if (m_gathered.size() + bytes.size() > kGatherBytes)
        WriteGathered();
    if (bytes.size() >= kGatherBytes) {
        WriteAtEnd(bytes);
        return;
    }
    if (m_gathered.capacity() < kGatherBytes)
        m_gathered.reserve(kGatherBytes);
    m_gathered.insert(m_gathered.end(), bytes.begin(), bytes.end());
}

void Win32FileOutput::WriteAt(uint64_t offset, std::span<const uint8_t> bytes)
{
    // Bytes before the offset reach the file before what is written over them.
    WriteGathered();
    Seek(offset);
    m_positionBytes = offset;
    WriteHere(bytes);
}

void Win32FileOutput::Sync()
{
    WriteGathered();
    // Gathered bytes have reached the system by now; only the synced mode waits for the disk.
    if (m_durability == FileDurability::kLeftToSystem)
        return;
    if (!FlushFileBuffers(m_file))
        throw asf::AsfError("cannot flush the recording file", GetLastError());
}

}  // namespace tamo::wmf
