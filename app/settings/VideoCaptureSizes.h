#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The frame sizes that the video capture device named `friendlyName` offers
// on its first output pin, ascending by width then height, each once. Empty
// for an empty name or a device that is not present. COM must be initialised.
void EnumVideoCaptureSizes(const char* friendlyName,
                           std::vector<std::pair<std::int32_t, std::int32_t>>& sizes);

struct IBaseFilter;

// The frame sizes of the filter's first output pin (VIDEOINFOHEADER and
// VIDEOINFOHEADER2 formats; other types are skipped), sorted as above.
void GetFilterVideoSizes(IBaseFilter* filter, std::vector<std::pair<std::int32_t, std::int32_t>>& sizes);
