#pragma once
// The byte channel between the screen server and one client: a socket in
// the module, memory in the tests and the fuzz target. Both calls block;
// both throw ConnBrokenException when the channel has failed or closed.

#include <cstddef>

namespace morvu {

class IRfbServerLink {
public:
    virtual ~IRfbServerLink() = default;
    virtual void ReadExact(void* buffer, std::size_t n) = 0;
    virtual void WriteAll(const void* data, std::size_t n) = 0;
};

}  // namespace morvu
