#pragma once
// The spooler hook library as the port monitor uses it: loaded from the
// system folder on the first job (never from the search path), kept loaded.
#include <windows.h>

namespace tamo::vprinter {

class SpoolTapLink {
public:
    // The loaded hook, or null (with the loader's error set) when it cannot
    // be loaded.
    static SpoolTapLink* Get();

    void StartDoc(DWORD job) const { m_startDoc(job); }
    void ProcDoc(DWORD job, const BYTE* data, DWORD bytes) const { m_procDoc(job, data, bytes); }
    void EndDoc(DWORD job) const { m_endDoc(job); }

private:
    using JobFn = int(WINAPI*)(DWORD);
    using DataFn = int(WINAPI*)(DWORD, const BYTE*, DWORD);

    JobFn m_startDoc = nullptr;
    DataFn m_procDoc = nullptr;
    JobFn m_endDoc = nullptr;
};

}  // namespace tamo::vprinter
