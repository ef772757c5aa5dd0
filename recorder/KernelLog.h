#pragma once
// The recording kernel's logger, "Morvu.EncKernel".
#include "log/Logger.h"

namespace morvu {

const Logger& KernelLog();

}  // namespace morvu
