// A conversion server whose converters all play scripts, for tests that
// drive the control object from another process.
#include <windows.h>

#include "ScriptedConverterSet.h"
#include "convserver/server/ServerEntry.h"

namespace {

// The test prefix has no virtual printer and needs none.
class PresentPrinter : public tamo::convserver::IVirtualPrinterSetup {
public:
    bool IsInstalled() override { return true; }
    void Install() override {}
    void Uninstall() override {}
};

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int)
{
    tamo::convserver::test::ScriptedConverterSet converters;
    PresentPrinter printer;
    return tamo::convserver::RunConvServer(instance, commandLine, {converters, printer});
}
