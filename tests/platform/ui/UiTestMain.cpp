// Test program of the window layer: common controls, the application module
// and a single-threaded COM apartment, as the program itself sets them up.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include "platform/ui/AppModule.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES | ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
    ::CoInitialize(nullptr);
    tamo::ui::Module().Init(::GetModuleHandleW(nullptr));
    const int result = RUN_ALL_TESTS();
    tamo::ui::Module().Term();
    ::CoUninitialize();
    return result;
}
