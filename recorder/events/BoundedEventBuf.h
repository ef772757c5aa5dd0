#pragma once
// A stream buffer over fixed storage that stops storing when full and says
// so, and can be wound back to an earlier position: the board-event stream
// writes each event through it and takes the event back whole when it did
// not fit.
#include <cstddef>
#include <streambuf>

namespace morvu {

class BoundedEventBuf final : public std::streambuf {
public:
    BoundedEventBuf(char* storage, std::size_t capacityBytes);

    std::size_t Position() const { return static_cast<std::size_t>(pptr() - pbase()); }
    // Whether a write met the end of the storage since the last rewind.
    bool Overflowed() const { return m_overflowed; }
    // Back to `position` (at most the current one); clears the overflow.
    void Rewind(std::size_t position);

protected:
    int_type overflow(int_type ch) override;

private:
    char* m_storage;
    std::size_t m_capacityBytes;
    bool m_overflowed = false;
};

}  // namespace morvu
