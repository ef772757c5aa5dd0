#pragma once
#include <stdexcept>
#include <string>

namespace tamo::wmf::asf {

// Every failure of the container layer: bad stream descriptions, samples the
// container cannot hold, and failed writes to the output (which carry the
// system's error code, 0 when there is none).
class AsfError : public std::runtime_error {
public:
    explicit AsfError(const std::string& what, unsigned long systemError = 0)
        : std::runtime_error(what), m_systemError(systemError)
    {}
    unsigned long SystemError() const { return m_systemError; }

private:
    unsigned long m_systemError;
};

}  // namespace tamo::wmf::asf
