/*
 * Holds the pointer to the current recorder and hands out a writer that does nothing while that
 * pointer is null. The recorder is neither owned nor locked here.
 */
#include "board/model/BoardEventWriter.h"

#include "board/elements/IDrawElem.h"
#include "board/pens/IDrawPen.h"

namespace {

// Stands in while no recording controller exists: nothing is recording.
class SilentEventWriter final : public IBoardEventWriter {
public:
    void WriteStrokeSegment(const HandwriteStroke&, RefPtr<IDrawPen>, const RECT*) override {}
    void WriteElementAdded(const RefPtr<IDrawElem>&) override {}
    void WriteElementsRemoved(const std::vector<uint32_t>&) override {}
    void WriteViewChange(int32_t, int32_t, int32_t) override {}
    void WritePointer(int32_t, int32_t, PointerVisibility) override {}
    void WritePageReset(const ElementCollection*, ResetPageKind, int32_t, int32_t, int32_t, const COLORREF*,
                        const BackgroundPicture*, ViewResend) override
    {}
    void FlushEvents() override {}
    void MakeKeyPoint() override {}
};

SilentEventWriter g_silentWriter;
IBoardEventWriter* g_currentRecorder = nullptr;

}  // namespace

IBoardEventWriter& CurrentRecorder()
{
    // Looked up on each call, so a reference kept from earlier does not follow a later change of
    // recorder.
    return g_currentRecorder != nullptr ? *g_currentRecorder : g_silentWriter;
}

void SetCurrentRecorder(IBoardEventWriter* recorder)
{
    // Replaces whichever recorder was set before; null brings the silent writer back.
    g_currentRecorder = recorder;
}

bool HasCurrentRecorder()
{
    return g_currentRecorder != nullptr;
}
