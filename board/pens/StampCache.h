#pragma once
// The magic pen's stamps, built per colour and width and kept in a cache of
// 20 entries that recycles the least recently used one. Windows only: each
// stamp is a premultiplied 32-bit DIB section in a memory DC, ready for
// AlphaBlend. User-interface thread only; not locked.

#include <windows.h>

#include <array>
#include <list>

struct StampEntry {
    COLORREF colour = 0;
    int penWidth = 0;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ replaced = nullptr;
    int width = 0;
    int height = 0;
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
};

class StampCache {
public:
    static constexpr size_t kEntryCount = 20;

    // The one the magic pen uses, built on first use, gone at exit.
    static StampCache& Instance();

    StampCache();
    ~StampCache();
    StampCache(const StampCache&) = delete;
    StampCache& operator=(const StampCache&) = delete;

    // The entry of (colour, penWidth), taken out of the list for the caller:
    // the cached one unchanged, or the least recently used one rebuilt.
    StampEntry* Acquire(COLORREF colour, int penWidth);
    // Puts an acquired entry back, as the most recently used.
    void Release(StampEntry* entry);

    // How many stamps have been built, for the tests of reuse.
    size_t BuildCount() const { return m_builds; }

private:
    void Build(StampEntry& entry, COLORREF colour, int penWidth);

    std::array<StampEntry, kEntryCount> m_entries;
    std::list<StampEntry*> m_order;  // most recently used first
    size_t m_builds = 0;
};
