#include "board/model/BackgroundPicture.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <utility>

#include "board/model/PageDefaults.h"
#include "board/stream/ApErrorCodes.h"
#include "board/stream/CApException.h"
#include "board/stream/DeflateOStream.h"
#include "board/stream/InflateIStream.h"
#include "board/stream/ReadBudget.h"
#include "platform/image/ImageError.h"
#include "platform/image/PictureHeaders.h"

namespace {

// Stored bytes are taken in pieces of this size, so a count that claims
// more than the data holds costs nothing.
constexpr size_t kReadChunkBytes = 64 * 1024;

class NoPictureDecoder final : public IPictureDecoder {
public:
    bool Load(const std::string&) override { return false; }
    void Free() override {}
    bool IsLoaded() const override { return false; }
    int32_t GetWidth() const override { return 0; }
    int32_t GetHeight() const override { return 0; }
    bool IsMetafile() const override { return false; }
};

BackgroundPicture::DecoderFactory& Factory()
{
    static BackgroundPicture::DecoderFactory factory;
    return factory;
}

std::unique_ptr<IPictureDecoder> MakeDecoder()
{
    if (Factory()) {
        if (auto decoder = Factory()())
            return decoder;
    }
    return std::make_unique<NoPictureDecoder>();
}

// Up to `limit` bytes from `in`, grown as they arrive; false when more
// than `limit` are there.
bool ReadAtMost(std::istream& in, size_t limit, std::string& bytes)
{
    bytes.clear();
    for (;;) {
        const size_t start = bytes.size();
        const size_t want = std::min(kReadChunkBytes, limit + 1 - start);
        bytes.resize(start + want);
        in.read(bytes.data() + start, static_cast<std::streamsize>(want));
        const size_t got = static_cast<size_t>(in.gcount());
        bytes.resize(start + got);
        if (bytes.size() > limit)
            return false;
        if (got < want)
            return !in.bad();
    }
}

bool IsSpace(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The picture file inside stored data: the decimal byte count, then exactly
// that many bytes. False for anything else.
bool InflateStored(const std::string& compressed, std::string& fileBytes)
{
    std::istringstream source(compressed);
    InflateIStream in(source);
    std::streambuf* buffer = in.rdbuf();
    int c = buffer->sgetc();
    while (c != EOF && IsSpace(c))
        c = buffer->snextc();
    size_t count = 0;
    bool anyDigit = false;
    while (c != EOF && c >= '0' && c <= '9') {
        count = count * 10 + static_cast<size_t>(c - '0');
        if (count > BackgroundPicture::kMaxFileBytes)
            return false;
        anyDigit = true;
        c = buffer->snextc();
    }
    if (!anyDigit)
        return false;
    fileBytes.clear();
    while (fileBytes.size() < count) {
        const size_t start = fileBytes.size();
        const size_t want = std::min(kReadChunkBytes, count - start);
        fileBytes.resize(start + want);
        const auto got =
            static_cast<size_t>(buffer->sgetn(fileBytes.data() + start, static_cast<std::streamsize>(want)));
        if (got < want)
            return false;
    }
    return true;
}

bool WithinPageLimits(int64_t width, int64_t height)
{
    return width >= 0 && height >= 0 && width <= BackgroundPicture::kMaxSidePixels &&
           height <= BackgroundPicture::kMaxSidePixels && width * height <= BackgroundPicture::kMaxPixels;
}

// What the decoded pixels of a picture of that size hold.
uint64_t DecodedBytes(int64_t width, int64_t height)
{
    return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * BackgroundPicture::kBytesPerPixel;
}

// What a picture file's header says of its size, read before it is decoded.
enum class StatedSize {
    kNone,     // a format whose header is not read here
    kStated,   // width and height as the header states them
    kRefused,  // a header its decoder would refuse as well
};

StatedSize ReadStatedSize(const std::string& fileBytes, int64_t& width, int64_t& height)
{
    try {
        return tamo::image::PictureHeaders::DeclaredSize(reinterpret_cast<const uint8_t*>(fileBytes.data()),
                                                         fileBytes.size(), width, height)
                   ? StatedSize::kStated
                   : StatedSize::kNone;
    } catch (const tamo::image::ImageError&) {
        return StatedSize::kRefused;
    }
}

// False when the file's header states a size beyond the page limits (or
// cannot be read), so that it is refused before it is decoded.
bool DeclaresPageSize(const std::string& fileBytes)
{
    int64_t width = 0;
    int64_t height = 0;
    switch (ReadStatedSize(fileBytes, width, height)) {
        case StatedSize::kNone:
            return true;
        case StatedSize::kStated:
            return WithinPageLimits(width, height);
        case StatedSize::kRefused:
            break;
    }
    return false;
}

[[noreturn]] void ThrowTooLarge()
{
    throw CApException(kErrInvalidBoardFile, "the board holds a picture larger than a page can take");
}

}  // namespace

BackgroundPicture::BackgroundPicture() : m_decoder(MakeDecoder()) {}

BackgroundPicture::~BackgroundPicture() = default;

void BackgroundPicture::SetDecoderFactory(DecoderFactory factory)
{
    Factory() = std::move(factory);
}

void BackgroundPicture::LoadFile(const std::filesystem::path& path)
{
    std::string bytes;
    std::ifstream file(path, std::ios::binary);
    if (!file || !ReadAtMost(file, kMaxFileBytes, bytes))
        throw CApException(kErrInvalidImageFormat, "");
    LoadFileBytes(bytes);
}

void BackgroundPicture::LoadFileBytes(const std::string& fileBytes)
{
    // A new decoder takes the picture, so a file that fails leaves the
    // picture on show as it was.
    std::unique_ptr<IPictureDecoder> decoder = MakeDecoder();
    if (fileBytes.size() > kMaxFileBytes || !DeclaresPageSize(fileBytes) || !decoder->Load(fileBytes) ||
        !WithinPageLimits(decoder->GetWidth(), decoder->GetHeight())) {
        throw CApException(kErrInvalidImageFormat, "");
    }

    std::ostringstream target;
    {
        DeflateOStream out(target);
        out << fileBytes.size();
        out.write(fileBytes.data(), static_cast<std::streamsize>(fileBytes.size()));
        out.Finish();
        if (out.fail())
            throw CApException(kErrInvalidImageFormat, "");
    }
    m_compressed = std::move(target).str();
    m_decoder = std::move(decoder);
    TakeDecodedSize();
}

void BackgroundPicture::TakeDecodedSize()
{
    m_width = m_decoder->IsLoaded() ? m_decoder->GetWidth() : 0;
    m_height = m_decoder->IsLoaded() ? m_decoder->GetHeight() : 0;
    if (m_decoder->IsLoaded() && m_decoder->IsMetafile()) {
        const PageDefaults defaults = CurrentPageDefaults();
        m_width = defaults.boardWidth;
        m_height = defaults.boardHeight;
    }
}

void BackgroundPicture::Write(TaggedStream& stream) const
{
    CheckWriting(stream);
    // Paid as a read of the board pays for it again.
    if (stream.budget != nullptr && m_decoder && m_decoder->IsLoaded() && !m_decoder->IsMetafile())
        stream.budget->TakePictureBytes(DecodedBytes(m_decoder->GetWidth(), m_decoder->GetHeight()));
    WriteTaggedString(stream, m_compressed);
}

void BackgroundPicture::Read(TaggedStream& stream)
{
    CheckReading(stream);
    std::string stored;
    ReadTaggedString(stream, stored);
    m_compressed.swap(stored);
    if (m_compressed.empty())
        return;
    DecodeStored(stream.budget);
}

void BackgroundPicture::DecodeStored(ReadBudget* budget)
{
    m_decoder->Free();
    m_width = 0;
    m_height = 0;
    std::string fileBytes;
    if (!InflateStored(m_compressed, fileBytes))
        return;
    // The size the file states is checked, and paid from the read's budget,
    // before the decoder allocates anything for it: a small file may state
    // a size whose pixels take gigabytes.
    int64_t width = 0;
    int64_t height = 0;
    const StatedSize stated = ReadStatedSize(fileBytes, width, height);
    if (stated == StatedSize::kRefused)
        return;
    const bool declared = stated == StatedSize::kStated;
    if (declared) {
        if (!WithinPageLimits(width, height))
            ThrowTooLarge();
        if (budget != nullptr)
            budget->TakePictureBytes(DecodedBytes(width, height));
    }
    if (!m_decoder->Load(fileBytes))
        return;
    // A picture the header did not size (or sized smaller) is checked once
    // decoded, and one whose header was not read is paid then.
    const int64_t decodedWidth = m_decoder->GetWidth();
    const int64_t decodedHeight = m_decoder->GetHeight();
    if (!WithinPageLimits(decodedWidth, decodedHeight) ||
        (declared && DecodedBytes(decodedWidth, decodedHeight) > DecodedBytes(width, height))) {
        m_decoder->Free();
        return;
    }
    if (!declared && budget != nullptr && !m_decoder->IsMetafile()) {
        try {
            budget->TakePictureBytes(DecodedBytes(decodedWidth, decodedHeight));
        } catch (const CApException&) {
            m_decoder->Free();
            throw;
        }
    }
    TakeDecodedSize();
}

void BackgroundPicture::Swap(BackgroundPicture& other) noexcept
{
    std::swap(m_width, other.m_width);
    std::swap(m_height, other.m_height);
    m_compressed.swap(other.m_compressed);
    m_decoder.swap(other.m_decoder);
}

TaggedStream& WriteTaggedPicture(TaggedStream& stream, const BackgroundPicture& picture)
{
    WriteTag(stream, StreamTag::Picture);
    picture.Write(stream);
    return stream;
}

TaggedStream& ReadTaggedPicture(TaggedStream& stream, BackgroundPicture& picture)
{
    ReadExpectedTag(stream, StreamTag::Picture);
    picture.Read(stream);
    return stream;
}
