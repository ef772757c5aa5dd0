#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "convserver/threads/CConvThread.h"

namespace tamo::convserver {

// The pages a converter has made so far, titled "Page N" in order. The
// converter's thread adds them while the client reads them.
class PageList {
public:
    // Lists the page file; returns its index.
    LONG Add(const std::wstring& path, const PageSize& size)
    {
        std::lock_guard hold(m_lock);
        wchar_t title[32] = {};
        swprintf(title, 32, L"Page %ld", static_cast<long>(m_pages.size() + 1));
        m_pages.push_back({path, title, size});
        return static_cast<LONG>(m_pages.size() - 1);
    }

    LONG Count() const
    {
        std::lock_guard hold(m_lock);
        return static_cast<LONG>(m_pages.size());
    }

    bool Get(LONG index, std::wstring& path, std::wstring& title, PageSize& size) const
    {
        std::lock_guard hold(m_lock);
        if (index < 0 || static_cast<size_t>(index) >= m_pages.size())
            return false;
        const Page& page = m_pages[static_cast<size_t>(index)];
        path = page.path;
        title = page.title;
        size = page.size;
        return true;
    }

    // Deletes every listed page's file.
    void DeleteFiles() const
    {
        std::lock_guard hold(m_lock);
        for (const Page& page : m_pages)
            DeleteFileW(page.path.c_str());
    }

private:
    struct Page {
        std::wstring path;
        std::wstring title;
        PageSize size;
    };

    mutable std::mutex m_lock;
    std::vector<Page> m_pages;
};

}  // namespace tamo::convserver
