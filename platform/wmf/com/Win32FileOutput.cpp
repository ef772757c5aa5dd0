#include "platform/wmf/com/Win32FileOutput.h"

#include <algorithm>

#include "platform/wmf/asf/AsfError.h"

namespace tamo::wmf {
namespace {

constexpr DWORD kMaxWriteBytes = 1u << 30;

}  // namespace

HRESULT Win32FileOutput::Create(const std::wstring& path, std::unique_ptr<Win32FileOutput>* output,
                                FileCreation creation)
{
    const DWORD disposition = creation == FileCreation::kNew ? CREATE_NEW : CREATE_ALWAYS;
    // Others may read the file while it grows (a recording is readable as it is written).
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return HRESULT_FROM_WIN32(GetLastError());
    output->reset(new Win32FileOutput(file));
    return S_OK;
}

Win32FileOutput::~Win32FileOutput()
{
    CloseHandle(m_file);
}

void Win32FileOutput::WriteFrom(LARGE_INTEGER position, DWORD method, std::span<const uint8_t> bytes)
{
    if (!SetFilePointerEx(m_file, position, nullptr, method)) {
        throw asf::AsfError("cannot position in the recording file", GetLastError());
    }
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), kMaxWriteBytes));
        DWORD written = 0;
        if (!WriteFile(m_file, bytes.data(), chunk, &written, nullptr)) {
            throw asf::AsfError("cannot write the recording file", GetLastError());
        }
        if (written == 0)
            throw asf::AsfError("cannot write the recording file", ERROR_WRITE_FAULT);
        bytes = bytes.subspan(written);
    }
}

void Win32FileOutput::Append(std::span<const uint8_t> bytes)
{
    LARGE_INTEGER end{};
    WriteFrom(end, FILE_END, bytes);
}

void Win32FileOutput::WriteAt(uint64_t offset, std::span<const uint8_t> bytes)
{
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(offset);
    WriteFrom(position, FILE_BEGIN, bytes);
}

void Win32FileOutput::Sync()
{
    if (!FlushFileBuffers(m_file))
        throw asf::AsfError("cannot flush the recording file", GetLastError());
}

}  // namespace tamo::wmf
