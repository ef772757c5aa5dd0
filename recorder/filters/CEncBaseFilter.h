#pragma once
// The end of a capture branch: a renderer that accepts exactly a media type
// its Windows Media writer input can take and hands every sample to that
// input, stamped relative to the moment recording began. Created by the
// kernel directly (no class registration) and lives only in its graph.
//
// Threads: DoRenderSample runs on the upstream streaming thread; SetWriter
// before the graph connects and MarkStart while it runs, both on the
// kernel's thread. The start fields are atomic, as the streaming thread
// reads them while MarkStart writes them.
#include <windows.h>
#include <wmsdkidl.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/dshow/BaseRenderer.h"
#include "platform/ui/ComPtr.h"

namespace morvu {

class CEncBaseFilter : public CBaseRenderer {
public:
    CEncBaseFilter(REFCLSID classId, LPCTSTR name, HRESULT* result);

    // Holds the writer (releasing an earlier one) and feeds its `input`.
    void SetWriter(IWMWriter* writer, DWORD input);
    // Samples stamped from now on are written, at their time since now.
    void MarkStart();
    // Samples that begin from now on are not written: the recording ends
    // here, however long stopping the graph then takes.
    void MarkEnd();

    HRESULT OnStartStreaming() override;
    HRESULT DoRenderSample(IMediaSample* sample) override;
    HRESULT CheckMediaType(const CMediaType* type) override;

protected:
    // Whether the pin's type matches one input format of the writer.
    virtual bool MatchInputFormat(const CMediaType& offered, IWMInputMediaProps* format) = 0;
    // Fills the writer's sample from the captured one (streaming thread).
    virtual void CopySampleData(BYTE* target, const BYTE* data, std::size_t lengthBytes);
    // How much of a sample's bytes lie in its first `duration`: a sample
    // that begins before the recording or outlasts its end is cut there when
    // it can be (sound); a picture is kept whole.
    virtual std::size_t LengthWithin(REFERENCE_TIME duration, std::size_t lengthBytes) const;
    // The time that many bytes of a sample last (sound; 0 where not known).
    virtual REFERENCE_TIME DurationOf(std::size_t lengthBytes) const;

    tamo::ui::ComPtr<IWMWriter> m_writer;
    DWORD m_input = 0;

private:
    std::atomic<bool> m_started{false};
    std::atomic<REFERENCE_TIME> m_baseTime{0};
    std::atomic<REFERENCE_TIME> m_endTime{INT64_MAX};
};

}  // namespace morvu
