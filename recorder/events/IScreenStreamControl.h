#pragma once
// What the board-event writers need of a running recording besides a place
// for their samples: restarting the screen compressor when a Window-mode
// page reset goes out, and key points from the window canvas's timer. The
// encoder kernel provides it; tests use a fake.
#include "recorder/screen/IDataSampleTarget.h"

namespace morvu {

class IScreenStreamControl : public IDataSampleTarget {
public:
    // Writes the pending screen chunk and restarts the screen compressor.
    virtual void FlushScreenStream() = 0;
    virtual void MakeKeyPoint() = 0;

protected:
    ~IScreenStreamControl() = default;
};

}  // namespace morvu
