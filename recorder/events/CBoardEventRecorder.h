#pragma once
// The board-event writers that the board reaches through CurrentRecorder():
// each does nothing unless a recording with board events is running (a
// stream is attached and capture is on), and none throws. Events are
// encoded by CBoardEventStream and go, on FlushEvents, to the attached
// recording as one board-event sample.
//
// The recording controller attaches its kernel after a successful start and
// detaches it before the kernel goes. User-interface thread only.
#include <cstdint>
#include <functional>
#include <vector>

#include "board/model/BoardEventWriter.h"
#include "recorder/events/CBoardEventStream.h"
#include "recorder/events/IScreenStreamControl.h"

namespace morvu {

class CBoardEventRecorder : public IBoardEventWriter {
public:
    // How long a page reset that resends the view waits between its two
    // samples, so replay shows the old view before the new page.
    static constexpr std::uint32_t kViewResendWaitMs = 500;
    using WaitFunction = std::function<void(std::uint32_t ms)>;

    // `wait` stands in for the pause between the two samples of a page
    // reset (tests); by default the thread sleeps.
    explicit CBoardEventRecorder(WaitFunction wait = {});
    ~CBoardEventRecorder() override = default;

    // Starts (non-null) or ends (null) event capture into `stream`; ending
    // forgets whatever is buffered.
    void AttachStream(IScreenStreamControl* stream);
    bool IsCapturing() const { return m_stream != nullptr; }

    void WriteStrokeSegment(const HandwriteStroke& segment, RefPtr<IDrawPen> pen, const RECT* dirty) override;
    void WriteElementAdded(const RefPtr<IDrawElem>& element) override;
    void WriteElementsRemoved(const std::vector<uint32_t>& ids) override;
    void WriteViewChange(int32_t scrollX, int32_t scrollY, int32_t zoom) override;
    void WritePointer(int32_t x, int32_t y, PointerVisibility visibility) override;
    void WritePageReset(const ElementCollection* elements, ResetPageKind kind, int32_t scrollX,
                        int32_t scrollY, int32_t zoom, const COLORREF* background,
                        const BackgroundPicture* picture, ViewResend resend) override;
    void FlushEvents() override;
    void MakeKeyPoint() override;

private:
    // Hands samples to the attached stream; the event stream needs a target
    // for its whole life, the recording comes and goes.
    class Forwarder final : public IDataSampleTarget {
    public:
        void WriteDataSample(const std::uint8_t* payload, std::size_t sizeBytes, DataSampleKey key) override;
        IScreenStreamControl* stream = nullptr;
    };

    WaitFunction m_wait;
    Forwarder m_forwarder;
    CBoardEventStream m_events;
    IScreenStreamControl* m_stream = nullptr;
};

}  // namespace morvu
