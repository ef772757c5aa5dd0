/*
 * Answers two questions for the whole process: which modules may hold a resource, and which
 * message loop belongs to a given thread. A resource lookup builds a fresh search order and walks
 * it until one module yields the string, menu or accelerator table. The list and the loop map are
 * guarded by one mutex, while the current resource instance is swapped by interlocked exchange.
 * Init sets the module handle that ends the search order, so it has to run before lookups that
 * rely on it.
 */
#include "platform/ui/AppModule.h"

#include <algorithm>

namespace tamo::ui {

AppModule& AppModule::Instance()
{
    static AppModule module;
    return module;
}

void AppModule::Init(HINSTANCE instance)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_moduleInstance = instance;
    ::InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&m_resourceInstance), instance);
    m_resourceInstances.clear();
    m_loops.clear();
}

void AppModule::Term()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_resourceInstances.clear();
    m_loops.clear();
    ::InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&m_resourceInstance), m_moduleInstance);
}

HINSTANCE AppModule::GetResourceInstance() const
{
    return reinterpret_cast<HINSTANCE>(m_resourceInstance);
}

HINSTANCE AppModule::SetResourceInstance(HINSTANCE instance)
{
    return static_cast<HINSTANCE>(
        ::InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&m_resourceInstance), instance));
}

void AppModule::AddResourceInstance(HINSTANCE instance)
{
    if (!instance)
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    // Duplicates are kept, so a module added twice needs two removals; ResourceSearchOrder still
    // reports it once.
    m_resourceInstances.push_back(instance);
}

bool AppModule::RemoveResourceInstance(HINSTANCE instance)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto found = std::find(m_resourceInstances.begin(), m_resourceInstances.end(), instance);
    if (found == m_resourceInstances.end())
        return false;
    m_resourceInstances.erase(found);
    return true;
}

std::vector<HINSTANCE> AppModule::ResourceSearchOrder() const
{
    std::vector<HINSTANCE> order;
    auto add = [&order](HINSTANCE module) {
        // Null handles are dropped and repeats keep their first place: current B, list A, B and
        // program module P give B, A, P.
        if (module && std::find(order.begin(), order.end(), module) == order.end())
            order.push_back(module);
    };
    add(GetResourceInstance());
    {
        // The lock covers only the copying, so callers walk the returned snapshot without holding
        // it and later changes to the list don't disturb their loop.
        std::lock_guard<std::mutex> guard(m_lock);
        for (HINSTANCE module : m_resourceInstances)
            add(module);
    }
    add(m_moduleInstance);
    return order;
}

HINSTANCE AppModule::FindResourceModule(LPCWSTR name, LPCWSTR type) const
{
    for (HINSTANCE module : ResourceSearchOrder()) {
        if (::FindResourceW(module, name, type))
            return module;
    }
    return nullptr;
}

std::wstring AppModule::LoadString(UINT id) const
{
    for (HINSTANCE module : ResourceSearchOrder()) {
        // With a zero buffer size LoadStringW hands out a pointer into the
        // resource itself, so no length limit applies.
        const wchar_t* text = nullptr;
        const int length = ::LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
        // Strings in a string table are counted, not terminated, so the returned length decides
        // where the text ends.
        if (length > 0 && text)
            return std::wstring(text, static_cast<size_t>(length));
    }
    return {};
}

HMENU AppModule::LoadMenu(UINT id) const
{
    HINSTANCE module = FindResourceModule(MAKEINTRESOURCEW(id), RT_MENU);
    return module ? ::LoadMenuW(module, MAKEINTRESOURCEW(id)) : nullptr;
}

HACCEL AppModule::LoadAccelerators(UINT id) const
{
    HINSTANCE module = FindResourceModule(MAKEINTRESOURCEW(id), RT_ACCELERATOR);
    return module ? ::LoadAcceleratorsW(module, MAKEINTRESOURCEW(id)) : nullptr;
}

bool AppModule::AddMessageLoop(MessageLoop* loop, DWORD threadId)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // An existing entry wins: a second loop for the same thread is refused with false and the
    // first stays registered.
    return m_loops.emplace(threadId, loop).second;
}

bool AppModule::RemoveMessageLoop(DWORD threadId)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_loops.erase(threadId) == 1;
}

MessageLoop* AppModule::GetMessageLoop(DWORD threadId) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto found = m_loops.find(threadId);
    return found == m_loops.end() ? nullptr : found->second;
}

}  // namespace tamo::ui
