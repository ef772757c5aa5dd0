// Process-wide objects built on first use.
#include "app/startup/GlobalObjects.h"

#include <exception>

#include "app/settings/AppSettings.h"
#include "uikit/system/SystemUtils.h"

CAppSettings& Settings()
{
    // The first call builds it; calls from other threads meanwhile wait until the construction
    // ends.
    static CAppSettings settings;
    return settings;
}

int ConstructGlobalObjects(const GlobalObjectStep* steps, int count)
{
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        // The try sits inside the loop: if the second of 4 steps throws, the third and fourth
        // still run and 1 is returned.
        try {
            steps[i].construct();
        } catch (const std::exception& e) {
            DebugPrint("Global object %s failed: %s\n", steps[i].name, e.what());
            ++failed;
        } catch (...) {
            DebugPrint("Global object %s failed\n", steps[i].name);
            ++failed;
        }
    }
    return failed;
}
