/*
 * Recognises a version-3 compound file by comparing its first 32 bytes with a fixed header.
 * IsCompoundFile reads the bytes and leaves the decision to IsCompoundHeader, so both judge by the
 * same rule. A null path or a file that does not open counts as no match.
 */
#include "docconvert/core/CompoundFile.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace tamo::docconvert {
namespace {

constexpr std::uint8_t kHeader[kCompoundHeaderBytes] = {
    0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0x3E, 0x00, 0x03, 0x00, 0xFE, 0xFF, 0x09, 0x00};

}  // namespace

bool IsCompoundHeader(const std::uint8_t* data, std::size_t sizeBytes)
{
    return data && sizeBytes >= kCompoundHeaderBytes && std::memcmp(data, kHeader, kCompoundHeaderBytes) == 0;
}

bool IsCompoundFile(const wchar_t* path)
{
    if (!path)
        return false;
#ifdef _WIN32
    std::FILE* file = _wfopen(path, L"rb");
#else
    std::string narrow;
    for (const wchar_t* c = path; *c; ++c)
        narrow += static_cast<char>(*c);
    std::FILE* file = std::fopen(narrow.c_str(), "rb");
#endif
    if (!file)
        return false;
    std::uint8_t head[kCompoundHeaderBytes];
    // A 10-byte file gives read = 10, which IsCompoundHeader refuses before comparing the unfilled
    // rest of head.
    const std::size_t read = std::fread(head, 1, sizeof(head), file);
    std::fclose(file);
    return IsCompoundHeader(head, read);
}

}  // namespace tamo::docconvert
