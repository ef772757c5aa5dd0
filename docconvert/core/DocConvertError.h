#pragma once
// The legacy converter library's exception: a refused input, with the
// HRESULT the caller is given for it.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace tamo::docconvert {

class DocConvertError : public std::runtime_error {
public:
    DocConvertError(std::int32_t code, const std::string& text) : std::runtime_error(text), m_code(code) {}
    std::int32_t Code() const { return m_code; }

private:
    std::int32_t m_code;
};

}  // namespace tamo::docconvert
