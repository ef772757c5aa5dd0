/*
 * Keeps one process-wide module handle in an atomic; while it is null, both functions return the
 * running program's own module.
 */
#include "app/startup/ResourceModule.h"

#include <atomic>

namespace {

std::atomic<HMODULE> g_resourceModule{nullptr};

}  // namespace

HMODULE GetResourceModule() {
  HMODULE module = g_resourceModule.load();
  return module ? module : GetModuleHandleA(nullptr);
}

HMODULE SetResourceModule(HMODULE module) {
  HMODULE old = g_resourceModule.exchange(module);
  return old ? old : GetModuleHandleA(nullptr);
}
