#include "uikit/tablet/TabletInput.h"

#include <exception>

#include "uikit/system/SystemUtils.h"
#include "uikit/tablet/CWintabTablet.h"

namespace {

// The program's tablet, or null when it cannot be built now. A failure is
// reported once to the debugger output; the next call tries again.
CWintabTablet* Tablet()
{
    static bool failureReported = false;
    try {
        return &CWintabTablet::Instance();
    } catch (const std::exception& e) {
        if (!failureReported)
            DebugPrint("Pen tablet unavailable: %s\n", e.what());
        failureReported = true;
        return nullptr;
    }
}

}  // namespace

bool GetTabletPoint(int32_t& x, int32_t& y, int32_t& pressure)
{
    CWintabTablet* tablet = Tablet();
    return tablet && tablet->NextPacket(x, y, pressure);
}

void SetTabletPacketHandler(std::function<void(uint32_t position, uint32_t state)> handler)
{
    if (CWintabTablet* tablet = Tablet())
        tablet->SetPacketHandler(std::move(handler));
}
