#pragma once
#include <stdexcept>
#include <string>

namespace tamo::wmf {

// A profile text that cannot describe a recording.
class ProfileError : public std::runtime_error {
public:
    explicit ProfileError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace tamo::wmf
