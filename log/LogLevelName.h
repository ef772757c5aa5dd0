#pragma once

#include "log/LogLevel.h"

// Name of the level, or of the next higher named level when it lies between
// two ("INFO" for 750, "ALL" for negative levels); null above OFF.
const char* LogLevelName(LogLevel level);
