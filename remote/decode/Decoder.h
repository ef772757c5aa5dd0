#pragma once
// Rectangle decoders and the process-wide registry of their factories, one
// slot per encoding number 0-255. The built-in decoders are registered before
// the registry is first used; registering more is for start-up only, before
// any reader runs.

#include <memory>

#include "remote/pixels/Rect.h"

namespace morvu {

class IAvDataSource;
class IAvDisplay;

// A decoder belongs to one data source for its whole life.
class Decoder {
public:
    using Factory = std::unique_ptr<Decoder> (*)(IAvDataSource* source);

    static constexpr int kEncodingSlots = 256;

    virtual ~Decoder() = default;
    // Reads one rectangle's data from the source and paints it. The reader
    // has checked that the rectangle is not empty and lies in the frame.
    virtual void Decode(const Rect& rect, IAvDisplay* display) = 0;

    // Throws InternalErrException for an encoding outside 0-255.
    static void registerDecoder(int encoding, Factory factory);
    // Null when the encoding is outside 0-255 or has no decoder.
    static std::unique_ptr<Decoder> createDecoder(int encoding, IAvDataSource* source);
};

}  // namespace morvu
