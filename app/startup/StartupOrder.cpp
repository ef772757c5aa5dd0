// The start-up unit: the order in which the program's process-wide objects
// are built before WinMain. Each later global joins this list in its place.
#include "app/startup/GlobalObjects.h"
#include "uikit/tablet/CWintabTablet.h"
#include "board/pens/CLinePool.h"
#include "platform/ui/AppModule.h"

namespace {

// Built first, destroyed last: the window library's module objects. The
// component table is constant data and needs no step.
const GlobalObjectStep kStartupOrder[] = {
    {"window module", [] { tamo::ui::Module(); }},
    {"settings", [] { Settings(); }},
    // Its hidden window and driver context exist before any canvas asks for packets.
    {"pen tablet", [] { CWintabTablet::Instance(); }},
    {"line objects", [] { CLinePool::LineObjects(); }},
};

// Static initialisation of this unit runs the steps; the exit list then
// destroys each object in reverse order of its construction.
const int g_globalObjectFailures =
    ConstructGlobalObjects(kStartupOrder, static_cast<int>(sizeof kStartupOrder / sizeof kStartupOrder[0]));

}  // namespace
