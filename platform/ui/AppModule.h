#pragma once
// The program's module: its own instance, the current resource instance and
// the ordered list of modules that resource lookups walk, plus the message
// loop of every user-interface thread.
#include <windows.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tamo::ui {

class MessageLoop;

class AppModule {
public:
    // The one module of the process.
    static AppModule& Instance();

    // `instance` is the program module; it also becomes the resource instance.
    void Init(HINSTANCE instance);
    // Forgets the resource list and the loops; the module handle stays valid.
    void Term();

    HINSTANCE GetModuleInstance() const { return m_moduleInstance; }
    HINSTANCE GetResourceInstance() const;
    // Makes `instance` current with an interlocked exchange; returns the previous one.
    HINSTANCE SetResourceInstance(HINSTANCE instance);

    // Modules searched after the current resource instance, in the order added.
    // The program module is always searched last.
    void AddResourceInstance(HINSTANCE instance);
    bool RemoveResourceInstance(HINSTANCE instance);
    // The lookup order: current resource instance, the list, the program module,
    // each module once.
    std::vector<HINSTANCE> ResourceSearchOrder() const;
    // First module of the search order that holds the resource; null when none does.
    HINSTANCE FindResourceModule(LPCWSTR name, LPCWSTR type) const;
    // String-table text of `id` from the first module that has it; empty when none has.
    std::wstring LoadString(UINT id) const;
    // Menu and accelerator table from the first module that has them; null when none has.
    HMENU LoadMenu(UINT id) const;
    HACCEL LoadAccelerators(UINT id) const;

    // Message loops by thread (the user-interface thread and any other that runs one).
    bool AddMessageLoop(MessageLoop* loop, DWORD threadId = ::GetCurrentThreadId());
    bool RemoveMessageLoop(DWORD threadId = ::GetCurrentThreadId());
    MessageLoop* GetMessageLoop(DWORD threadId = ::GetCurrentThreadId()) const;

private:
    AppModule() = default;

    HINSTANCE m_moduleInstance = nullptr;
    // Read without the lock by every resource lookup, replaced atomically.
    volatile LONG_PTR m_resourceInstance = 0;
    mutable std::mutex m_lock;
    std::vector<HINSTANCE> m_resourceInstances;
    std::map<DWORD, MessageLoop*> m_loops;
};

// Shorthand for AppModule::Instance().
inline AppModule& Module()
{
    return AppModule::Instance();
}

}  // namespace tamo::ui
