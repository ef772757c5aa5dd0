#pragma once
// The ASF output over a Win32 file handle. Failed writes throw AsfError with
// the system's error code.
#include <windows.h>

#include <memory>
#include <string>

#include "platform/wmf/asf/AsfOutput.h"

namespace tamo::wmf {

enum class FileCreation {
    kReplace = 1,  // an existing file is emptied
    kNew,          // an existing file is left alone and the call fails
};

class Win32FileOutput final : public asf::AsfOutput {
public:
    // Creates the file; HRESULT of the failure, S_OK when open.
    static HRESULT Create(const std::wstring& path, std::unique_ptr<Win32FileOutput>* output,
                          FileCreation creation = FileCreation::kReplace);
    ~Win32FileOutput() override;

    void Append(std::span<const uint8_t> bytes) override;
    void WriteAt(uint64_t offset, std::span<const uint8_t> bytes) override;
    void Sync() override;

private:
    explicit Win32FileOutput(HANDLE file) : m_file(file) {}
    void WriteFrom(LARGE_INTEGER position, DWORD method, std::span<const uint8_t> bytes);

    HANDLE m_file;
};

}  // namespace tamo::wmf
