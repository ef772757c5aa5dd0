#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/common/Geometry.h"
#include "log/RefCounted.h"
#include "board/model/BackgroundPicture.h"
#include "board/model/ElementCollection.h"
#include "board/stream/TaggedStream.h"
#include "platform/image/Image.h"

class IDrawCanvas;

// One page of the board: a background (a colour or a picture), the elements
// with their undo history, the view position last used on it and a modified
// flag. Shared by reference count between the document, canvases, preview
// items and import jobs; used by one thread at a time.
//
// Every change sets the modified flag and then runs the change callback.
// Callbacks are single slots: assigning replaces, an empty one does nothing.
class BoardPage : public RefCounted {
public:
    using ChangeCallback = std::function<void()>;
    using SizeCallback = std::function<void(int32_t width, int32_t height)>;

    static constexpr int32_t kOpaque = 255;
    static constexpr int32_t kNewPageReservedValue = 1;
    // Largest page read from a file: a side, and the pixel count.
    static constexpr int32_t kMaxSidePixels = BackgroundPicture::kMaxSidePixels;
    static constexpr int64_t kMaxPixels = BackgroundPicture::kMaxPixels;

    // A fresh page of the current board size.
    BoardPage();

    // Settings' page name and colour, the given size, no picture, no
    // elements, no history, scroll (0, 0), not modified. Callbacks and the
    // canvas stay.
    void Reset(int32_t width, int32_t height);

    void SetChangeCallback(ChangeCallback callback) { m_changeCallback = std::move(callback); }
    void SetSizeCallback(SizeCallback callback) { m_sizeCallback = std::move(callback); }

    // The canvas that shows the page (null when it leaves); sets the shown flag.
    void AttachCanvas(IDrawCanvas* canvas);
    bool IsShown() const { return m_shown != 0; }
    IDrawCanvas* ShowingCanvas() const { return m_canvas; }

    // The picture's size when there is a picture, else the stored size, a 0
    // side of which first becomes the board size (and is kept).
    void GetSize(int32_t& width, int32_t& height);
    int32_t StoredWidth() const { return m_width; }
    int32_t StoredHeight() const { return m_height; }

    const std::wstring& GetName() const { return m_name; }
    void SetName(std::wstring name) { m_name = std::move(name); }
    const std::wstring& GetReservedText() const { return m_reservedText; }
    COLORREF GetBackgroundColor() const { return m_backgroundColor; }
    void SetBackgroundColor(COLORREF color) { m_backgroundColor = color; }
    int32_t GetAlpha() const { return m_alpha; }
    void SetAlpha(int32_t alpha) { m_alpha = alpha; }
    int32_t GetReservedValue() const { return m_reservedValue; }
    int32_t ScrollX() const { return m_scrollX; }
    int32_t ScrollY() const { return m_scrollY; }
    void SetScroll(int32_t x, int32_t y)
    {
        m_scrollX = x;
        m_scrollY = y;
    }

    bool IsModified() const { return m_modified; }
    void ClearModified() { m_modified = false; }

    const ElementCollection& Elements() const { return *m_elements; }
    const BackgroundPicture& Picture() const { return *m_picture; }
    bool CanUndo() const { return m_elements->CanUndo(); }

    // Changes. Reporting an added element to the recording is the caller's
    // part; the others report what they remove themselves.
    void AddElement(RefPtr<IDrawElem> element);
    void Undo(RECT* changed);
    void RemoveHit(const HitRegion& region, std::vector<RefPtr<IDrawElem>>& removed);
    void EraseAll();
    // Throws 26004 before anything of the page changes. `accept`, when
    // given, is called with the new picture in place and may refuse it by
    // throwing: the page then gets its picture back and the exception goes on.
    void LoadBackground(const std::filesystem::path& path, const std::function<void()>& accept = {});
    // Same, from the bytes of a picture file.
    void LoadBackgroundBytes(const std::string& fileBytes);

    // The last view of the page kept for thumbnails; empty when none.
    const tamo::image::Image& Snapshot() const { return m_snapshot; }

#ifdef _WIN32
    // The background (colour or picture), then every element, into the
    // canvas's drawing DC at its page origin.
    void Draw(IDrawCanvas* canvas);
    // The eraser's redraw on a canvas: see DrawAroundInto.
    void DrawAround(IDrawCanvas* canvas, const HitRegion& region);

    // The background (colour or picture), then every element, into `dc`
    // whose page origin lies at `origin`; `canvas` is what the elements draw
    // on. The canvases call it with their drawing DC and origin.
    void DrawInto(HDC dc, POINT origin, IDrawCanvas* canvas);
    // Redraws the box around the region (one pixel more on every side):
    // background, then the elements the region touches, clipped to the box.
    // The clip region of `dc` is removed afterwards.
    void DrawAroundInto(HDC dc, POINT origin, IDrawCanvas* canvas, const HitRegion& region);

    // Stretches the snapshot into (0, 0, width, height) of `dc`; false when
    // there is no snapshot.
    bool DrawThumbnail(HDC dc, int32_t width, int32_t height) const;
    // The snapshot becomes a copy of the bitmap (empty when it cannot be read).
    void SetThumbnail(HBITMAP bitmap);
    // A new 32-bit bottom-up DIB section of the stored size on `dc`, all
    // zero; the caller owns it. It becomes the pixel target of `dc`, so the
    // caller clears that target (ClearPixelTarget) before deleting it.
    HBITMAP CreateBlankBitmap(HDC dc) const;
    // The same with the snapshot drawn in; null when there is no snapshot.
    HBITMAP CreateSnapshotBitmap(HDC dc) const;

    // Writes the page as a picture file whose format follows the path's
    // extension (none: JPEG; bmp, jpg, jpeg, gif, png). The file is replaced
    // only when the picture was written whole. Throws CApException 26006
    // for another extension or a failed write. The path is narrow, in the
    // active code page.
    void SaveAsImage(const std::string& path);

    // A bitmap (a screen capture) becomes the background; the stored size
    // stays. A null bitmap does nothing.
    void SetBackgroundBitmap(HBITMAP bitmap);
#endif

    // The page body (the part after tag 148). Read fills this page in file
    // order and clears the modified flag; a size beyond the page limits
    // throws 26005.
    void Write(TaggedStream& stream) const;
    void Read(TaggedStream& stream);

    // Takes what a page read from a file holds: everything of its body, while
    // this page keeps its callbacks, canvas and undo history. An empty stored
    // picture keeps the picture on show, as reading over this page would.
    void TakeBodyFrom(BoardPage& source);

private:
    ~BoardPage() override;
    void Changed();
    void TakePictureSize();

    std::wstring m_name;
    std::wstring m_reservedText;
    ChangeCallback m_changeCallback;
    SizeCallback m_sizeCallback;
    int32_t m_shown = 0;
    IDrawCanvas* m_canvas = nullptr;
    bool m_modified = false;
    COLORREF m_backgroundColor = 0;
    int32_t m_alpha = kOpaque;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_scrollX = 0;
    int32_t m_scrollY = 0;
    int32_t m_reservedValue = kNewPageReservedValue;
    std::unique_ptr<ElementCollection> m_elements;
    std::unique_ptr<BackgroundPicture> m_picture;
    tamo::image::Image m_snapshot;
};

// Tag 148 and the page body.
TaggedStream& WriteTaggedPage(TaggedStream& stream, const BoardPage& page);
TaggedStream& ReadTaggedPage(TaggedStream& stream, BoardPage& page);
