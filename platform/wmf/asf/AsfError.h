#pragma once
#include <stdexcept>
#include <string>

namespace tamo::wmf::asf {

// Every failure of the container layer: bad stream descriptions, samples the
// container cannot hold, and failed writes to the output.
class AsfError : public std::runtime_error {
 public:
  explicit AsfError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace tamo::wmf::asf
