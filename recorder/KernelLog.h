#pragma once
// Diagnostics of the recording kernel, under the logger name "Morvu.EncKernel".
namespace morvu {

// Writes one warning-level line of the kernel's logger.
void LogKernelWarning(const char* text);

}  // namespace morvu
