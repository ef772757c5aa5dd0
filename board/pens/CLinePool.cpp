#include "board/pens/CLinePool.h"

#include <bitset>
#include <cstdint>
#include <vector>

#include "linedraw/CPenstroke.h"

namespace {

// Set once the free list is gone at exit: a pen released later still gives
// its line object back without touching it.
bool g_poolGone = false;

struct FreeList {
    FreeList()
    {
        free.reserve(CLinePool::kLineObjectCount);
        // The first line object is the first one taken.
        CPenstroke* lines = CLinePool::LineObjects();
        for (size_t i = CLinePool::kLineObjectCount; i > 0; --i)
            free.push_back(&lines[i - 1]);
    }
    ~FreeList() { g_poolGone = true; }
    std::vector<CPenstroke*> free;
    std::bitset<CLinePool::kLineObjectCount> lent;
};

FreeList& Pool()
{
    static FreeList pool;
    return pool;
}

}  // namespace

CPenstroke* CLinePool::LineObjects()
{
    static CPenstroke lines[kLineObjectCount];
    return lines;
}

CPenstroke* CLinePool::Take()
{
    if (g_poolGone)
        return nullptr;
    FreeList& pool = Pool();
    if (pool.free.empty())
        return nullptr;
    CPenstroke* line = pool.free.back();
    pool.free.pop_back();
    pool.lent.set(static_cast<size_t>(line - LineObjects()));
    return line;
}

void CLinePool::Give(CPenstroke* line)
{
    if (line == nullptr || g_poolGone)
        return;
    CPenstroke* const first = LineObjects();
    // Compared as addresses: a pointer from elsewhere is not in the array.
    const auto address = reinterpret_cast<uintptr_t>(line);
    const auto begin = reinterpret_cast<uintptr_t>(first);
    if (address < begin || address >= begin + kLineObjectCount * sizeof(CPenstroke) ||
        (address - begin) % sizeof(CPenstroke) != 0)
        return;
    FreeList& pool = Pool();
    const size_t index = (address - begin) / sizeof(CPenstroke);
    if (!pool.lent.test(index))
        return;
    pool.lent.reset(index);
    pool.free.push_back(line);
}
