#pragma once
// Packing and unpacking of board-event payloads (framing in BoardEventFormat.h).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvu {

// Unpacks one payload into its event bytes (`events` is replaced). An empty
// payload gives no events. Throws InternalErrException (11000) for an unknown
// framing byte, a 'z' header cut short, a stated size of 0, beyond the
// event buffer's or beyond what its compressed bytes can hold (checked before
// any room is taken), and compressed data that does not inflate to exactly
// the stated size.
void UnpackBoardEventPayload(const std::uint8_t* payload, std::size_t sizeBytes,
                             std::vector<std::uint8_t>& events);

}  // namespace morvu
