/*
 * Bounds-checked reads at an offset, from a file whose size is taken once at opening or from a
 * span in memory.
 */
#include "platform/wmf/asf/AsfInput.h"

#include <cstring>

#include "platform/wmf/asf/AsfError.h"

namespace tamo::wmf::asf {

AsfFileInput::AsfFileInput(const std::filesystem::path& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error)
        throw AsfError("cannot open " + path.string() + ": " + error.message());
    m_file.open(path, std::ios::binary);
    if (!m_file)
        throw AsfError("cannot open " + path.string());
    m_sizeBytes = size;
}

void AsfFileInput::ReadAt(uint64_t offset, std::span<uint8_t> out)
{
    // Comparing the offset first keeps the subtraction from wrapping; adding offset and length
    // could overflow.
    if (offset > m_sizeBytes || out.size() > m_sizeBytes - offset)
        throw AsfError("read beyond the end of the file");
    // An earlier short read leaves error flags set, and with them seekg would fail.
    m_file.clear();
    m_file.seekg(static_cast<std::streamoff>(offset));
    m_file.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (static_cast<size_t>(m_file.gcount()) != out.size())
        throw AsfError("the file could not be read");
}

void AsfMemoryInput::ReadAt(uint64_t offset, std::span<uint8_t> out)
{
    if (offset > m_bytes.size() || out.size() > m_bytes.size() - offset)
        throw AsfError("read beyond the end of the file");
    // An empty span may have a null pointer, which memcpy must not be given.
    if (!out.empty())
        std::memcpy(out.data(), m_bytes.data() + offset, out.size());
}

}  // namespace tamo::wmf::asf
