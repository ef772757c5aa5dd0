#pragma once
// Helpers of the board model tests: elements of every kind, a small picture
// format the tests can decode without a window system, an event writer that
// records what the board tells the recorder, and a fingerprint of a whole
// document.

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board/elements/ArcElem.h"
#include "board/elements/CircleElem.h"
#include "board/elements/HandwriteElem.h"
#include "board/elements/LineElem.h"
#include "board/elements/RectElem.h"
#include "board/elements/TextElem.h"
#include "board/elements/UnderlineElem.h"
#include "board/model/BackgroundPicture.h"
#include "board/model/BoardDocument.h"
#include "board/model/BoardEventWriter.h"
#include "board/pens/DrawPenRegistry.h"
#include "board/stream/DeflateOStream.h"
#include "board/stream/InflateIStream.h"
#include "tests/board/BoardTestSupport.h"

namespace modeltest {

inline RefPtr<IDrawPen> Pen(const char* name)
{
    return DrawPenRegistry::Instance().CreatePen(name);
}

inline RefPtr<IDrawElem> Line(BoardPoint a, BoardPoint b)
{
    RefPtr<LineElem> e = MakeRef<LineElem>();
    e->SetPen(Pen("brushpen").Get());
    e->Init(a, b);
    return e;
}

inline RefPtr<IDrawElem> Rect(BoardPoint a, BoardPoint b)
{
    RefPtr<RectElem> e = MakeRef<RectElem>();
    e->SetPen(Pen("pencil").Get());
    e->Init(a, b);
    return e;
}

inline RefPtr<IDrawElem> Underline(BoardPoint a, BoardPoint b)
{
    RefPtr<UnderlineElem> e = MakeRef<UnderlineElem>();
    e->SetPen(Pen("magicpen").Get());
    e->Init(a, b);
    return e;
}

inline RefPtr<IDrawElem> Circle(BoardPoint centre, BoardPoint rim)
{
    RefPtr<CircleElem> e = MakeRef<CircleElem>();
    e->SetPen(Pen("speedpen").Get());
    e->Init(centre, rim);
    return e;
}

inline RefPtr<IDrawElem> Arc(BoardPoint centre, int32_t radius, float start, float end)
{
    RefPtr<ArcElem> e = MakeRef<ArcElem>();
    e->SetPen(Pen("pointer").Get());
    e->Init(centre, radius, start, end);
    return e;
}

// A stroke through `points` points along a line from (x, y).
inline RefPtr<IDrawElem> Handwrite(int32_t x, int32_t y, int points)
{
    RefPtr<HandwriteElem> e = MakeRef<HandwriteElem>();
    BoardPoint from{x, y, 128};
    e->AddStroke({kStrokeKindSegment, from, from, kStrokeFirst});
    for (int i = 1; i < points; ++i) {
        const BoardPoint to{x + i * 3, y + (i * 7) % 11, 100 + i % 100};
        e->AddStroke({kStrokeKindSegment, from, to, kStrokeMiddle});
        from = to;
    }
    e->AddStroke({kStrokeKindSegment, from, from, kStrokeLast});
    e->SetPen(Pen("brushpen").Get());
    e->ComputeId();
    e->ComputeBounds();
    return e;
}

inline RefPtr<IDrawElem> Text(int32_t x, int32_t y)
{
    return MakeRef<TextElem>(BoardPoint{x, y, 0}, 120, 30, L"Photosynthesis", 22, L"Arial", 0, 1, 0x0000FF);
}

// One element of every kind, all near (x, y).
inline std::vector<RefPtr<IDrawElem>> EveryKind(int32_t x, int32_t y)
{
    return {Line({x, y, 5}, {x + 30, y + 40, 5}),
            Rect({x + 5, y + 5, 3}, {x + 20, y + 30, 6}),
            Underline({x, y + 50, 100}, {x + 60, y + 52, 200}),
            Circle({x + 100, y + 100, 255}, {x + 103, y + 124, 0}),
            Arc({x - 50, y + 60, 1}, 40, 350.0f, 10.0f),
            Handwrite(x + 200, y, 12),
            Text(x + 10, y + 200)};
}

// Picture files the tests can decode: "PIC <width> <height>" and any bytes
// after it; "WMF" starts a metafile. Anything else is no picture.
class TestPictureDecoder : public IPictureDecoder {
public:
    bool Load(const std::string& bytes) override
    {
        Free();
        int width = 0;
        int height = 0;
        if (bytes.rfind("WMF", 0) == 0) {
            m_loaded = m_metafile = true;
            m_width = m_height = 1;
        } else if (std::sscanf(bytes.c_str(), "PIC %d %d", &width, &height) == 2) {
            m_loaded = true;
            m_width = width;
            m_height = height;
        }
        return m_loaded;
    }
    void Free() override
    {
        m_loaded = m_metafile = false;
        m_width = m_height = 0;
    }
    bool IsLoaded() const override { return m_loaded; }
    int32_t GetWidth() const override { return m_width; }
    int32_t GetHeight() const override { return m_height; }
    bool IsMetafile() const override { return m_metafile; }

private:
    bool m_loaded = false;
    bool m_metafile = false;
    int32_t m_width = 0;
    int32_t m_height = 0;
};

// A picture file of the test format, padded to `size` bytes.
inline std::string PictureFile(int width, int height, size_t size = 0)
{
    std::string bytes = "PIC " + std::to_string(width) + " " + std::to_string(height) + "\n";
    // Noise, so that the stored picture stays about as large as the file.
    uint32_t state = 0x2545F491u + static_cast<uint32_t>(width * 31 + height);
    for (size_t i = bytes.size(); i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes.push_back(static_cast<char>(state >> 24));
    }
    return bytes;
}

// Installs the test decoder for new pictures while it lives.
class TestDecoderScope {
public:
    TestDecoderScope()
    {
        BackgroundPicture::SetDecoderFactory([] { return std::make_unique<TestPictureDecoder>(); });
    }
    ~TestDecoderScope() { BackgroundPicture::SetDecoderFactory(nullptr); }
};

// Records every board event and becomes the current recorder while it lives.
class RecordingEventWriter : public IBoardEventWriter {
public:
    RecordingEventWriter() { SetCurrentRecorder(this); }
    ~RecordingEventWriter() override { SetCurrentRecorder(nullptr); }

    void WriteStrokeSegment(const HandwriteStroke&, RefPtr<IDrawPen>, const RECT*) override
    {
        log.push_back("stroke");
    }
    void WriteElementAdded(const RefPtr<IDrawElem>& element) override
    {
        log.push_back("added " + std::to_string(element->GetId()));
    }
    void WriteElementsRemoved(const std::vector<uint32_t>& ids) override
    {
        std::string entry = "removed";
        for (uint32_t id : ids)
            entry += " " + std::to_string(id);
        log.push_back(entry);
    }
    void WriteViewChange(int32_t, int32_t, int32_t) override { log.push_back("view"); }
    void WritePointer(int32_t, int32_t, PointerVisibility) override { log.push_back("pointer"); }
    void WritePageReset(const ElementCollection*, ResetPageKind, int32_t, int32_t, int32_t, const COLORREF*,
                        const BackgroundPicture*, ViewResend) override
    {
        log.push_back("reset");
    }
    void FlushEvents() override { log.push_back("flush"); }
    void MakeKeyPoint() override { log.push_back("key"); }

    std::vector<std::string> log;
};

inline std::string Id(const RefPtr<IDrawElem>& element)
{
    return std::to_string(element->GetId());
}

// The uncompressed board-file content of a document.
inline std::string Content(const BoardDocument& document)
{
    return boardtest::Bytes([&](TaggedStream& s) { WriteTaggedDocument(s, document); });
}

inline std::string Inflate(const std::string& compressed)
{
    std::istringstream source(compressed);
    InflateIStream in(source);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline std::string Deflate(const std::string& content)
{
    std::ostringstream target;
    {
        DeflateOStream out(target);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.Finish();
    }
    return target.str();
}

inline std::string ReadFileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Everything of a document that a failed open must leave alone.
struct DocumentState {
    std::string content;
    std::string fileName;
    int32_t currentIndex;
    size_t windowUndoDepth;
    bool modified;

    explicit DocumentState(const BoardDocument& d)
        : content(Content(d)),
          fileName(d.GetFileName()),
          currentIndex(d.GetCurrentIndex()),
          windowUndoDepth(d.GetWindowPage()->Elements().UndoDepth()),
          modified(d.IsModified())
    {}

    bool operator==(const DocumentState&) const = default;
};

// The three-page board of the tests: every element kind on every page, a
// picture on page 2, names, colours, sizes and scroll positions set, and a
// line on the window page.
inline void FillThreePageBoard(BoardDocument& document, size_t pictureFileBytes = 20135)
{
    document.Clear();
    document.NewPage(-1);
    document.NewPage(-1);
    for (int32_t i = 0; i < 3; ++i) {
        RefPtr<BoardPage> page = document.GetPage(i);
        page->SetName(L"Lesson page " + std::to_wstring(i + 1));
        page->SetBackgroundColor(0x102030 + static_cast<COLORREF>(i));
        page->SetScroll(i * 10, -i * 20);
        for (const auto& element : EveryKind(i * 50, i * 40))
            page->AddElement(element);
    }
    document.GetPage(1)->LoadBackgroundBytes(PictureFile(640, 480, pictureFileBytes));
    document.GetWindowPage()->AddElement(Line({1, 2, 3}, {400, 300, 3}));
    document.SelectPage(0);
}

}  // namespace modeltest
