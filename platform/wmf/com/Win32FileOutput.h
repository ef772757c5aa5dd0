#pragma once
// The ASF output over a Win32 file handle. Failed writes throw AsfError with
// the system's error code.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/wmf/asf/AsfOutput.h"

namespace tamo::wmf {

enum class FileCreation {
    kReplace = 1,  // an existing file is emptied
    kNew,          // an existing file is left alone and the call fails
};

enum class FileDurability {
    // Every packet goes to the system as it comes and Sync waits for the
    // disk: a recording keeps what it had when the program or the power died.
    kSyncedToDisk = 1,
    // Packets are gathered into large writes and Sync only hands them to the
    // system, which writes them back in its own time: for a file made from
    // another one that stays (a copy), where a power loss costs only the copy
    // and waiting for the disk would only make the copy slower. Whoever puts
    // such a file in place of another forces it onto the disk first
    // (MoveFileInPlaceOf does).
    kLeftToSystem,
};

class Win32FileOutput final : public asf::AsfOutput {
public:
    // Bytes gathered before one write, with FileDurability::kLeftToSystem.
    static constexpr size_t kGatherBytes = size_t{1} << 20;

    // Creates the file; HRESULT of the failure, S_OK when open.
    static HRESULT Create(const std::wstring& path, std::unique_ptr<Win32FileOutput>* output,
                          FileCreation creation = FileCreation::kReplace,
                          FileDurability durability = FileDurability::kSyncedToDisk);
    // Gathered bytes are written first; a failure then is not reported (a
    // writer that ended the file has synced it already).
    ~Win32FileOutput() override;

    void Append(std::span<const uint8_t> bytes) override;
    void WriteAt(uint64_t offset, std::span<const uint8_t> bytes) override;
    void Sync() override;

private:
    Win32FileOutput(HANDLE file, FileDurability durability) : m_file(file), m_durability(durability) {}
    // Appending moves the file pointer only after a WriteAt, and then to an
    // end it knows: no call asks the system for the file's size or position
    // (and a write at an explicit offset costs Wine a round trip to its server).
    void Seek(uint64_t offset);
    void WriteHere(std::span<const uint8_t> bytes);
    void WriteAtEnd(std::span<const uint8_t> bytes);
    void WriteGathered();

    HANDLE m_file;
    FileDurability m_durability;
    // The file is created empty: its end is what reached it.
    uint64_t m_endBytes = 0;
    uint64_t m_positionBytes = 0;  // the file pointer
    std::vector<uint8_t> m_gathered;
};

}  // namespace tamo::wmf
