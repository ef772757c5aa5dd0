#pragma once
// The container's output as a plain file, for the tests and benchmarks that
// write recordings to look at with ffprobe or to read back.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>

#include "platform/wmf/asf/AsfOutput.h"

namespace tamo::wmf::asf {

class AsfFileOutput : public AsfOutput {
public:
    explicit AsfFileOutput(const std::filesystem::path& path)
        : m_file(path, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc)
    {}
    void Append(std::span<const uint8_t> bytes) override
    {
        m_file.seekp(0, std::ios::end);
        Write(bytes);
    }
    void WriteAt(uint64_t offset, std::span<const uint8_t> bytes) override
    {
        m_file.seekp(static_cast<std::streamoff>(offset));
        Write(bytes);
    }
    void Sync() override { m_file.flush(); }

private:
    void Write(std::span<const uint8_t> bytes)
    {
        m_file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::fstream m_file;
};

}  // namespace tamo::wmf::asf
