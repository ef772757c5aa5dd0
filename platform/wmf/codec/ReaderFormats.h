#pragma once
// The formats the reader offers for a stream of a recording: its own media
// type, and first the decoded form where the reader decodes (Motion JPEG
// video as YUY2 of the same size, IMA ADPCM sound as 16-bit PCM). The media
// type comes from the file: nothing here trusts its format block.
#include <vector>

#include "platform/wmf/asf/MediaType.h"

namespace tamo::wmf {

std::vector<asf::MediaType> ReaderOutputFormats(const asf::MediaType& stored);

}  // namespace tamo::wmf
