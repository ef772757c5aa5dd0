#pragma once
// Bounds-checked little-endian reads over bytes that came from a file: every
// read past the end throws AsfError, so a parser never runs off its buffer.
#include <cstdint>
#include <span>
#include <string>

#include "platform/wmf/asf/AsfError.h"
#include "platform/wmf/asf/AsfGuid.h"

namespace tamo::wmf::asf {

class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

    size_t Position() const { return m_pos; }
    size_t Remaining() const { return m_bytes.size() - m_pos; }

    uint8_t U8()
    {
        Need(1);
        return m_bytes[m_pos++];
    }
    uint16_t U16() { return static_cast<uint16_t>(Get(2)); }
    uint32_t U32() { return static_cast<uint32_t>(Get(4)); }
    uint64_t U64() { return Get(8); }
    // A field whose width ASF gives as a 2-bit length type: none, byte, word, dword.
    uint32_t Sized(unsigned lengthType)
    {
        static constexpr int kWidths[4] = {0, 1, 2, 4};
        return static_cast<uint32_t>(Get(kWidths[lengthType & 3]));
    }
    Guid Id()
    {
        Guid guid;
        guid.data1 = U32();
        guid.data2 = U16();
        guid.data3 = U16();
        const auto tail = Bytes(8);
        for (int i = 0; i < 8; ++i)
            guid.data4[i] = tail[i];
        return guid;
    }
    std::span<const uint8_t> Bytes(size_t count)
    {
        Need(count);
        const auto bytes = m_bytes.subspan(m_pos, count);
        m_pos += count;
        return bytes;
    }
    void Skip(size_t count)
    {
        Need(count);
        m_pos += count;
    }
    // UTF-16LE text of `sizeBytes` bytes; a terminating zero is dropped.
    std::u16string Text(size_t sizeBytes)
    {
        const auto bytes = Bytes(sizeBytes);
        std::u16string text;
        text.reserve(sizeBytes / 2);
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            text.push_back(static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8));
        while (!text.empty() && text.back() == u'\0')
            text.pop_back();
        return text;
    }

private:
    void Need(size_t count) const
    {
        if (count > Remaining())
            throw AsfError("object ends before its fields do");
    }
    uint64_t Get(int count)
    {
        Need(static_cast<size_t>(count));
        uint64_t value = 0;
        for (int i = 0; i < count; ++i)
            value |= uint64_t{m_bytes[m_pos + i]} << (8 * i);
        m_pos += static_cast<size_t>(count);
        return value;
    }

    std::span<const uint8_t> m_bytes;
    size_t m_pos = 0;
};

}  // namespace tamo::wmf::asf
