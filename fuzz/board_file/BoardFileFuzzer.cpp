// Input: one control byte, then the bytes of a board file (bit 0 clear) or
// the board file's content before compression (bit 0 set: the fuzzer
// compresses it, so mutations reach the records themselves).
//
// Checks: nothing but CApException escapes an open; a failed open leaves the
// board exactly as it was (content, current page, window-page history); a
// board that opened saves and opens again to the same content.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "board/elements/LineElem.h"
#include "board/model/BoardDocument.h"
#include "board/pens/DrawPenRegistry.h"
#include "board/stream/CApException.h"
#include "board/stream/DeflateOStream.h"

namespace {

constexpr uint8_t kControlContent = 0x01;

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// Reads "PIC <width> <height>" pictures, so stored pictures get sizes.
class SizeOnlyDecoder : public IPictureDecoder {
public:
    bool Load(const std::string& bytes) override
    {
        Free();
        int width = 0;
        int height = 0;
        if (bytes.size() < 64 && std::sscanf(bytes.c_str(), "PIC %d %d", &width, &height) == 2) {
            m_loaded = true;
            m_width = width;
            m_height = height;
        }
        return m_loaded;
    }
    void Free() override
    {
        m_loaded = false;
        m_width = m_height = 0;
    }
    bool IsLoaded() const override { return m_loaded; }
    int32_t GetWidth() const override { return m_width; }
    int32_t GetHeight() const override { return m_height; }
    bool IsMetafile() const override { return false; }

private:
    bool m_loaded = false;
    int32_t m_width = 0;
    int32_t m_height = 0;
};

std::string Content(const BoardDocument& document)
{
    std::ostringstream out;
    TaggedStream stream = TaggedStream::Writer(out);
    WriteTaggedDocument(stream, document);
    return out.str();
}

std::string Compress(const std::string& content)
{
    std::ostringstream target;
    {
        DeflateOStream out(target);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.Finish();
    }
    return target.str();
}

struct Snapshot {
    std::string content;
    int32_t currentIndex;
    size_t windowUndoDepth;

    explicit Snapshot(const BoardDocument& d)
        : content(Content(d)),
          currentIndex(d.GetCurrentIndex()),
          windowUndoDepth(d.GetWindowPage()->Elements().UndoDepth())
    {}
    bool operator==(const Snapshot&) const = default;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool decoderSet = [] {
        BackgroundPicture::SetDecoderFactory([] { return std::make_unique<SizeOnlyDecoder>(); });
        return true;
    }();
    (void)decoderSet;
    if (size < 1)
        return 0;
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string file = (data[0] & kControlContent) ? Compress(body) : body;

    BoardDocument board;
    board.Clear();
    RefPtr<LineElem> line = MakeRef<LineElem>();
    line->SetPen(DrawPenRegistry::Instance().CreatePen("pencil").Get());
    line->Init({1, 2, 3}, {40, 50, 60});
    board.GetWindowPage()->AddElement(line);
    board.GetWindowPage()->EraseAll();
    const Snapshot before(board);

    std::istringstream in(file);
    try {
        board.Load(in);
    } catch (const CApException&) {
        Require(Snapshot(board) == before);
        return 0;
    }
    Require(board.GetPageCount() >= 1 && board.GetCurrentIndex() == 0 && !board.IsModified());
    Require(board.GetWindowPage()->Elements().UndoDepth() == before.windowUndoDepth);

    const std::string content = Content(board);
    std::ostringstream saved;
    Require(board.Store(saved));
    BoardDocument reopened;
    std::istringstream again(saved.str());
    reopened.Load(again);
    Require(Content(reopened) == content);
    return 0;
}
