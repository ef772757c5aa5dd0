#include "recorder/KernelLog.h"

#include <windows.h>

#include <string>

namespace morvu {

// The logging library's named loggers take this over once the kernel links
// it; until then the line goes to the debugger output in the same form.
void LogKernelWarning(const char* text) {
  std::string line = "Morvu.EncKernel WARNING: ";
  line += text;
  line += '\n';
  OutputDebugStringA(line.c_str());
}

}  // namespace morvu
