#pragma once
// Where flushed board events go: one board-event payload per call. The
// screen-stream writer takes them; the encoder kernel passes them on to it.
#include <cstddef>
#include <cstdint>

namespace morvu {

// Whether a board-event sample starts a key point: it restarts the data
// sequence at 0 and is written as a clean point.
enum class DataSampleKey { Ordinary = 1, Key = 2 };

class IDataSampleTarget {
public:
    virtual void WriteDataSample(const std::uint8_t* payload, std::size_t sizeBytes, DataSampleKey key) = 0;

protected:
    ~IDataSampleTarget() = default;
};

}  // namespace morvu
