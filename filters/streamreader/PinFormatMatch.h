#pragma once
// Which media types an output pin of the recording reader takes: the
// platform-neutral part of its format negotiation, over media types as the
// reader and a downstream filter describe them (outside data: any sizes).
#include "platform/wmf/asf/MediaType.h"

namespace morvu {

// Whether `offered` (a downstream filter's type) is the reader's format
// `reader`: the same major type, subtype and format type, and a format block
// at least as long as the reader's that agrees with it. For a video format
// the frames must agree (width, height either way up, bit count,
// compression, image size); the rectangles are the renderer's. Otherwise
// every byte the reader's block holds must be the same.
bool PinFormatMatches(const tamo::wmf::asf::MediaType& offered, const tamo::wmf::asf::MediaType& reader);

// The type a pin offers for the reader's format: the format as it is, with
// a video format's rectangles cleared for the renderer to choose.
tamo::wmf::asf::MediaType OfferedPinFormat(const tamo::wmf::asf::MediaType& reader);

}  // namespace morvu
