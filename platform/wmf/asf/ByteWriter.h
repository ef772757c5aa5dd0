/*
 * Serialises integers, GUIDs and raw bytes into a vector owned by the caller, which must outlive
 * the writer. Appends grow the vector, while patches overwrite bytes already there, such as a size
 * known only later. The free Read functions do the reverse on a raw pointer.
 */
#pragma once
// Little-endian appends and patches on a byte vector.
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "platform/wmf/asf/AsfGuid.h"

namespace tamo::wmf::asf {

class ByteWriter {
public:
    explicit ByteWriter(std::vector<uint8_t>& out) : m_out(out) {}

    void U8(uint8_t value) { m_out.push_back(value); }
    void U16(uint16_t value) { Put(value, 2); }
    void U32(uint32_t value) { Put(value, 4); }
    void U64(uint64_t value) { Put(value, 8); }
    void Id(const Guid& guid)
    {
        const auto bytes = guid.ToBytes();
        m_out.insert(m_out.end(), bytes.begin(), bytes.end());
    }
    void Bytes(std::span<const uint8_t> bytes) { m_out.insert(m_out.end(), bytes.begin(), bytes.end()); }
    size_t Size() const { return m_out.size(); }

    void PatchU32(size_t offset, uint32_t value) { Patch(offset, value, 4); }
    void PatchU64(size_t offset, uint64_t value) { Patch(offset, value, 8); }

private:
    void Put(uint64_t value, int count)
    {
        for (int i = 0; i < count; ++i)
            m_out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    // Does not grow or check the vector: offset + count must lie within its size.
    void Patch(size_t offset, uint64_t value, int count)
    {
        for (int i = 0; i < count; ++i)
            m_out[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }

    std::vector<uint8_t>& m_out;
};

// The caller must have checked that two bytes are readable at p; the same holds for four bytes in
// the 32-bit reads.
inline uint16_t ReadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t ReadU32(const uint8_t* p)
{
    // Widening before the shift keeps a high top byte out of an int's sign bit.
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline int32_t ReadI32(const uint8_t* p)
{
    return static_cast<int32_t>(ReadU32(p));
}

}  // namespace tamo::wmf::asf
