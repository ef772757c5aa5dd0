#pragma once
// COM for one converter: taken up on the thread of the converter's first
// call that needs it, given back when the converter is destroyed on that
// thread (a destruction on another thread cannot balance it, so it leaves
// it).
#include <windows.h>

namespace tamo::docconvert {

class ComApartment {
public:
    ComApartment() = default;
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment();

    // Initialises COM on the calling thread once; the failure as HRESULT
    // (a thread already in another apartment model is no failure).
    HRESULT Enter();

private:
    DWORD m_thread = 0;
    bool m_entered = false;
};

}  // namespace tamo::docconvert
