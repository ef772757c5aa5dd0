#pragma once
// Where the renderer filter hands what is not screen data: board-event
// samples, the first sample shown while paused and, for a sink registered as
// control sink too, keep-alives. A plain interface without reference
// counting: whoever registers a sink keeps it alive until the graph is torn
// down. Called on DirectShow's streaming thread with none of the filter's
// locks held; a sink must not call back into the filter's state methods.
// The slot order is part of the interface.
namespace morvu {

class IAvDataSink {
public:
    // One board-event sample, header word included.
    virtual void OnData(const void* data, int length, bool preroll) = 0;
    // A sample that is not a preroll sample arrived while the graph is paused.
    virtual void OnSampleRendered() = 0;
    // One keep-alive sample.
    virtual void OnControl(bool preroll) = 0;

protected:
    ~IAvDataSink() = default;
};

}  // namespace morvu
