#include "remote/rfb/UpdateThreadPlatform.h"

namespace morvu {

void SetCurrentUpdateThreadPriority(UpdateThreadPriority) {}
void PlayServerBell() {}

}  // namespace morvu
