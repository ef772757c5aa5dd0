#pragma once
// Where the demuxer reads an ASF file's bytes from: random access by offset,
// so a reader can seek. AsfFileInput reads a file with the standard library;
// the COM layer supplies its own over a Win32 handle.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>

namespace tamo::wmf::asf {

class AsfInput {
public:
    virtual ~AsfInput() = default;
    virtual uint64_t SizeBytes() const = 0;
    // Fills `out` from `offset`; throws AsfError when the bytes cannot be read
    // (asking beyond the end is a caller's error: the demuxer never does).
    virtual void ReadAt(uint64_t offset, std::span<uint8_t> out) = 0;
};

class AsfFileInput : public AsfInput {
public:
    // Throws AsfError when the file cannot be opened.
    explicit AsfFileInput(const std::filesystem::path& path);

    uint64_t SizeBytes() const override { return m_sizeBytes; }
    void ReadAt(uint64_t offset, std::span<uint8_t> out) override;

private:
    std::ifstream m_file;
    uint64_t m_sizeBytes = 0;
};

// Bytes already in memory (tests, fuzzing, a header being edited).
class AsfMemoryInput : public AsfInput {
public:
    explicit AsfMemoryInput(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

    uint64_t SizeBytes() const override { return m_bytes.size(); }
    void ReadAt(uint64_t offset, std::span<uint8_t> out) override;

private:
    std::span<const uint8_t> m_bytes;
};

}  // namespace tamo::wmf::asf
