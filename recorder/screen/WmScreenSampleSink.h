#pragma once
// The screen-stream writer's samples into the recording's Windows Media
// writer: stream samples through IWMWriterAdvanced as stream number 3,
// keep-alives through IWMWriter on the screen stream's input. The writer
// itself serialises concurrent calls.
#include <windows.h>
#include <wmsdkidl.h>

#include "platform/ui/ComPtr.h"
#include "recorder/screen/IScreenSampleSink.h"

namespace morvu {

class WmScreenSampleSink final : public IScreenSampleSink {
public:
    // Holds a reference on the writer. Without an advanced interface every
    // stream sample fails as a refused write.
    WmScreenSampleSink(IWMWriter* writer, DWORD screenInput);

    SinkResult WriteStreamSample(const std::uint8_t* data, std::size_t sizeBytes, std::uint64_t time100ns,
                                 std::uint64_t duration100ns, SampleFlags flags) override;
    SinkResult WriteInputSample(const std::uint8_t* data, std::size_t sizeBytes,
                                std::uint64_t time100ns) override;

private:
    // A sample of the writer's holding a copy of the bytes.
    HRESULT MakeSample(const std::uint8_t* data, std::size_t sizeBytes, INSSBuffer** sample);

    tamo::ui::ComPtr<IWMWriter> m_writer;
    tamo::ui::ComPtr<IWMWriterAdvanced> m_advanced;
    DWORD m_screenInput;
};

}  // namespace morvu
