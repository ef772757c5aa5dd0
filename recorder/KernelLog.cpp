/*
 * Creates one logger on the first call and shares it afterwards.
 */
#include "recorder/KernelLog.h"

namespace morvu {

const Logger& KernelLog()
{
    static const Logger log = Logger::GetLogger("Morvu.EncKernel");
    return log;
}

}  // namespace morvu
