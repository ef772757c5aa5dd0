// Saves and opens a board of 10 pages of 1,000 handwriting strokes of 100
// points each, and prints both times as ratios to zlib alone deflating and
// inflating the same board content in the same run, each the median of
// several runs after a warm-up.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bench/common/BenchTiming.h"
#include "board/elements/HandwriteElem.h"
#include "board/model/BoardDocument.h"
#include "board/pens/DrawPenRegistry.h"

namespace {

constexpr int kPages = 10;
constexpr int kStrokesPerPage = 1000;
constexpr int kPointsPerStroke = 100;
constexpr int kRounds = 5;

RefPtr<IDrawElem> Stroke(int page, int index, const IDrawPen& pen)
{
    RefPtr<HandwriteElem> element = MakeRef<HandwriteElem>();
    BoardPoint from{(index * 37) % 1200, (index * 53 + page) % 700, 128};
    for (int i = 0; i < kPointsPerStroke; ++i) {
        const BoardPoint to{from.x + 1 + (i * 7) % 5, from.y + (i * 11) % 7 - 3, 90 + (i * 13) % 120};
        const int32_t position = i == 0                      ? kStrokeFirst
                                 : i == kPointsPerStroke - 1 ? kStrokeLast
                                                             : kStrokeMiddle;
        element->AddStroke({kStrokeKindSegment, from, to, position});
        from = to;
    }
    element->SetPen(&pen);
    element->ComputeId();
    element->ComputeBounds();
    return element;
}

std::string RawDeflate(const std::string& content)
{
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, static_cast<uLong>(content.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    z.avail_in = static_cast<uInt>(content.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string RawInflate(const std::string& compressed, size_t size)
{
    z_stream z{};
    inflateInit2(&z, -15);
    std::string out(size, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z.avail_in = static_cast<uInt>(compressed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

}  // namespace

int main()
{
    BoardDocument board;
    board.Clear();
    const RefPtr<IDrawPen> pen = DrawPenRegistry::Instance().CreatePen("brushpen");
    for (int page = 0; page < kPages; ++page) {
        RefPtr<BoardPage> target = page == 0 ? board.GetPage(0) : board.NewPage(-1);
        for (int i = 0; i < kStrokesPerPage; ++i)
            target->AddElement(Stroke(page, i, *pen));
    }
    std::ostringstream contentStream;
    TaggedStream writer = TaggedStream::Writer(contentStream);
    WriteTaggedDocument(writer, board);
    const std::string content = contentStream.str();

    const std::string path = (std::filesystem::temp_directory_path() / "board-file-bench.wbx").string();
    const bench::Timing save = bench::MedianOfRuns(kRounds, [&] { board.Save(path.c_str()); });
    const bench::Timing open = bench::MedianOfRuns(kRounds, [&] {
        BoardDocument opened;
        opened.Open(path.c_str());
    });
    std::string compressed;
    const bench::Timing deflate = bench::MedianOfRuns(kRounds, [&] { compressed = RawDeflate(content); });
    const bench::Timing inflate = bench::MedianOfRuns(kRounds, [&] {
        if (RawInflate(compressed, content.size()).size() != content.size())
            std::abort();
    });
    std::filesystem::remove(path);

    std::printf("board of %d pages x %d strokes x %d points: %zu bytes, %zu compressed\n", kPages,
                kStrokesPerPage, kPointsPerStroke, content.size(), compressed.size());
    std::printf("median of %d runs after a warm-up (goal: ratios within 1.50)\n", kRounds);
    bench::PrintAgainst("save", save, "zlib deflate of the same bytes", deflate);
    bench::PrintAgainst("open", open, "zlib inflate of the same bytes", inflate);
    return 0;
}
