#pragma once
// The pen tablet as the canvases see it: the next packet with a pen button
// down, and a handler for every packet message. Both go to the program's
// CWintabTablet; when that cannot be built (its window failed), the tablet
// counts as absent and nothing is thrown.
//
// User-interface thread only.
#include <cstdint>
#include <functional>

// x, y (screen pixels) and pressure (0..255) of the next buffered packet
// whose button mask is not zero; false when no such packet is left or there
// is no tablet.
bool GetTabletPoint(int32_t& x, int32_t& y, int32_t& pressure);

// Installs the handler every packet message is passed to (an empty one
// removes it): handler(x | y << 16, pressure | buttons << 16), each part cut
// to 16 bits.
void SetTabletPacketHandler(std::function<void(uint32_t position, uint32_t state)> handler);
