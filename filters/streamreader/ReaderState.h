#pragma once
// Where the filter believes the Windows Media reader is. Samples reach the
// pins only in Buffering, Paused and Running.
namespace morvu {

enum class ReaderState : int {
    Idle = 0,
    Opening = 1,
    Opened = 2,
    Buffering = 3,
    Paused = 4,
    Running = 5,
    Seeking = 6,
    Stopping = 7,
    Stopped = 8,
};

inline bool DeliversSamples(ReaderState state)
{
    return state == ReaderState::Buffering || state == ReaderState::Paused || state == ReaderState::Running;
}

}  // namespace morvu
