/*
 * Turns profile XML into a Profile whose streams carry binary format blocks. ParseProfile gets an
 * element tree from ParseXml and passes each streamconfig element to Stream, which fills the media
 * type and calls WaveFormat or VideoInfo for the block. Numbers, identifiers and hex data go
 * through checked helpers, so a bad value ends the whole parse with a ProfileError naming its
 * element and attribute. Nothing is kept between calls, and a partly read Profile is not returned.
 * Utf16ToUtf8 stands apart from this path.
 */
#include "platform/wmf/profile/Profile.h"

#include <charconv>
#include <set>

#include "platform/wmf/asf/AsfHeader.h"
#include "platform/wmf/asf/ByteWriter.h"
#include "platform/wmf/profile/ProfileError.h"
#include "platform/wmf/profile/XmlElement.h"

namespace tamo::wmf {
namespace {

using asf::ByteWriter;
using asf::Guid;

// Keeps the codec data length well within the 16-bit size field that WaveFormat writes.
constexpr size_t kMaxCodecDataBytes = 4096;

std::string Context(const XmlElement& element, std::string_view key)
{
    return "<" + element.name + "> " + std::string(key);
}

// Decimal, 0x-prefixed hexadecimal, or (for FOURCC fields) four characters.
int64_t Number(const XmlElement& element, std::string_view key, int64_t low, int64_t high, int64_t fallback,
               bool required = false)
{
    const std::string* text = element.Attribute(key);
    // A present but empty attribute counts as absent. The fallback is returned without the range
    // check.
    if (!text || text->empty()) {
        if (required)
            throw ProfileError("profile: missing " + Context(element, key));
        return fallback;
    }
    int64_t value = 0;
    const char* begin = text->data();
    const char* end = begin + text->size();
    std::from_chars_result result{};
    // A bare 0x is too short for this branch; the decimal one stops at the x and refuses it.
    if (text->size() > 2 && (*text)[0] == '0' && ((*text)[1] == 'x' || (*text)[1] == 'X')) {
        result = std::from_chars(begin + 2, end, value, 16);
    } else {
        result = std::from_chars(begin, end, value, 10);
    }
    // from_chars can succeed on just the start of a text, so the end pointer must be compared too:
    // 12ab reads as 12 but stops two characters early. A value too large for 64 bits also lands
    // here.
    if (result.ec != std::errc() || result.ptr != end) {
        // Tried only after the numeric reading fails, so four digits stay a number. The last
        // character becomes the highest byte: WMV3 gives 0x33564D57. Four bytes fit U32 without
        // the range check.
        if (text->size() == 4 && key == "bicompression") {
            value = 0;
            for (int i = 3; i >= 0; --i)
                value = value << 8 | static_cast<unsigned char>((*text)[i]);
            return value;
        }
        throw ProfileError("profile: not a number: " + Context(element, key));
    }
    if (value < low || value > high)
        throw ProfileError("profile: out of range: " + Context(element, key));
    return value;
}

// The casts in this helper and the next two lose nothing, because Number has already held the
// value to the target type's range. An absent optional attribute reads as 0.
uint32_t U32(const XmlElement& e, std::string_view key, bool required = false)
{
    return static_cast<uint32_t>(Number(e, key, 0, 0xFFFFFFFFll, 0, required));
}
int32_t I32(const XmlElement& e, std::string_view key, bool required = false)
{
    return static_cast<int32_t>(Number(e, key, INT32_MIN, INT32_MAX, 0, required));
}
uint16_t U16(const XmlElement& e, std::string_view key, bool required = false)
{
    return static_cast<uint16_t>(Number(e, key, 0, 0xFFFF, 0, required));
}

// Unlike in Number, an empty text is not taken as absent but goes to Guid::Parse. An identifier
// that is present but unreadable throws even when the attribute is optional.
Guid GuidAttribute(const XmlElement& element, std::string_view key, bool required)
{
    const std::string* text = element.Attribute(key);
    if (!text) {
        if (required)
            throw ProfileError("profile: missing " + Context(element, key));
        return Guid{};
    }
    const auto guid = Guid::Parse(*text);
    if (!guid)
        throw ProfileError("profile: not an identifier: " + Context(element, key));
    return *guid;
}

// Each pair of digits makes one byte, in text order: 0A1b gives 0x0A, 0x1B. An absent or empty
// attribute gives no bytes.
std::vector<uint8_t> HexBytes(const XmlElement& element, std::string_view key)
{
    const std::string* text = element.Attribute(key);
    std::vector<uint8_t> bytes;
    if (!text)
        return bytes;
    if (text->size() % 2 != 0 || text->size() / 2 > kMaxCodecDataBytes) {
        throw ProfileError("profile: bad hex data: " + Context(element, key));
    }
    for (size_t i = 0; i < text->size(); i += 2) {
        uint8_t byte = 0;
        const auto result = std::from_chars(text->data() + i, text->data() + i + 2, byte, 16);
        // The end check catches a pair whose second character is no hex digit; 1g would otherwise
        // read as 1.
        if (result.ec != std::errc() || result.ptr != text->data() + i + 2) {
            throw ProfileError("profile: bad hex data: " + Context(element, key));
        }
        bytes.push_back(byte);
    }
    return bytes;
}

// Lays out a WAVEFORMATEX: 18 bytes of fixed fields, the last of them the codec data length, then
// the codec data. The order of the writer calls is the layout. Ten bytes of codec data make a
// block of 28.
std::vector<uint8_t> WaveFormat(const XmlElement& wave)
{
    std::vector<uint8_t> format;
    ByteWriter writer(format);
    const std::vector<uint8_t> codecData = HexBytes(wave, "codecdata");
    const uint16_t channels = U16(wave, "nchannels", true);
    const uint32_t rate = U32(wave, "nsamplespersec", true);
    const uint16_t blockAlign = U16(wave, "nblockalign", true);
    // Being required only means being present, so zeros are refused separately here. The other
    // fields may be zero.
    if (channels == 0 || rate == 0 || blockAlign == 0)
        throw ProfileError("profile: empty audio format");
    writer.U16(U16(wave, "wformattag", true));
    writer.U16(channels);
    writer.U32(rate);
    writer.U32(U32(wave, "navgbytespersec", true));
    writer.U16(blockAlign);
    writer.U16(U16(wave, "wbitspersample", true));
    writer.U16(static_cast<uint16_t>(codecData.size()));
    writer.Bytes(codecData);
    return format;
}

// Writes four 32-bit sides even when the element or a side is absent, using zeros, so that the
// fields after it keep their offsets.
void Rect(ByteWriter& writer, const XmlElement* rect)
{
    static const XmlElement kEmpty;
    const XmlElement& r = rect ? *rect : kEmpty;
    writer.U32(static_cast<uint32_t>(I32(r, "left")));
    writer.U32(static_cast<uint32_t>(I32(r, "top")));
    writer.U32(static_cast<uint32_t>(I32(r, "right")));
    writer.U32(static_cast<uint32_t>(I32(r, "bottom")));
}

// Lays out a VIDEOINFOHEADER: two rectangles, bit rate, error rate and frame time take 16 + 16 + 4
// + 4 + 8 = 48 bytes, and the bitmap header follows directly.
std::vector<uint8_t> VideoInfo(const XmlElement& info)
{
    const XmlElement* bitmap = info.Child("bitmapinfoheader");
    if (!bitmap)
        throw ProfileError("profile: <videoinfoheader> without <bitmapinfoheader>");
    std::vector<uint8_t> format;
    ByteWriter writer(format);
    Rect(writer, info.Child("rcsource"));
    Rect(writer, info.Child("rctarget"));
    writer.U32(U32(info, "dwbitrate"));
    writer.U32(U32(info, "dwbiterrorrate"));
    // Counted in units of 100 ns, so 400000 means 25 frames a second. The field has 64 bits, hence
    // no U32.
    writer.U64(static_cast<uint64_t>(Number(info, "avgtimeperframe", 0, INT64_MAX, 0)));
    const int32_t width = I32(*bitmap, "biwidth", true);
    const int32_t height = I32(*bitmap, "biheight", true);
    // A negative height passes, since bitmap headers use it for top-down rows. INT32_MIN is
    // refused because it has no positive counterpart in 32 bits.
    if (width <= 0 || height == 0 || height == INT32_MIN)
        throw ProfileError("profile: empty video frame size");
    writer.U32(static_cast<uint32_t>(asf::kBitmapInfoHeaderBytes));
    writer.U32(static_cast<uint32_t>(width));
    writer.U32(static_cast<uint32_t>(height));
    writer.U16(U16(*bitmap, "biplanes"));
    writer.U16(U16(*bitmap, "bibitcount"));
    writer.U32(U32(*bitmap, "bicompression"));
    writer.U32(U32(*bitmap, "bisizeimage"));
    writer.U32(static_cast<uint32_t>(I32(*bitmap, "bixpelspermeter")));
    writer.U32(static_cast<uint32_t>(I32(*bitmap, "biypelspermeter")));
    writer.U32(U32(*bitmap, "biclrused"));
    writer.U32(U32(*bitmap, "biclrimportant"));
    return format;
}

StreamProfile Stream(const XmlElement& config)
{
    StreamProfile stream;
    const uint16_t number = U16(config, "streamnumber", true);
    if (number < 1 || number > asf::kMaxStreamNumber)
        throw ProfileError("profile: stream number out of range");
    stream.number = number;
    if (const auto* name = config.Attribute("streamname"))
        stream.name = *name;
    if (const auto* input = config.Attribute("inputname"))
        stream.connectionName = *input;
    stream.bitrate = U32(config, "bitrate", true);
    stream.bufferWindowMs = U32(config, "bufferwindow");

    const XmlElement* media = config.Child("wmmediatype");
    if (!media)
        throw ProfileError("profile: stream " + std::to_string(number) + " has no <wmmediatype>");
    asf::MediaType& type = stream.mediaType;
    // The major type sits on the streamconfig element, the subtype on the wmmediatype inside it.
    type.majorType = GuidAttribute(config, "majortype", true);
    type.subType = GuidAttribute(*media, "subtype", true);
    type.fixedSizeSamples = U32(*media, "bfixedsizesamples") != 0;
    type.temporalCompression = U32(*media, "btemporalcompression") != 0;
    type.sampleSizeBytes = U32(*media, "lsamplesize");
    // A format element settles the format type by itself, and the wave format wins if both are
    // present. The formattype attribute is read only when neither exists; the format bytes then
    // stay empty.
    if (const XmlElement* wave = media->Child("waveformatex")) {
        type.formatType = asf::ids::kFormatWaveFormatEx;
        type.format = WaveFormat(*wave);
    } else if (const XmlElement* video = media->Child("videoinfoheader")) {
        type.formatType = asf::ids::kFormatVideoInfo;
        type.format = VideoInfo(*video);
    } else {
        type.formatType = GuidAttribute(*media, "formattype", false);
    }
    // For audio and video the format type has to agree with the major type. Other major types pass
    // with whatever format type they ended up with.
    if (type.majorType == asf::ids::kMediaTypeAudio && type.formatType != asf::ids::kFormatWaveFormatEx) {
        throw ProfileError("profile: audio stream " + std::to_string(number) + " has no <waveformatex>");
    }
    if (type.majorType == asf::ids::kMediaTypeVideo && type.formatType != asf::ids::kFormatVideoInfo) {
        throw ProfileError("profile: video stream " + std::to_string(number) + " has no <videoinfoheader>");
    }
    return stream;
}

}  // namespace

Profile ParseProfile(std::string_view text)
{
    if (text.size() > kMaxProfileTextChars)
        throw ProfileError("profile: text too long");
    const XmlElement root = ParseXml(text);
    if (root.name != "profile")
        throw ProfileError("profile: root element is not <profile>");
    Profile profile;
    profile.version = U32(root, "version");
    if (const auto* name = root.Attribute("name"))
        profile.name = *name;
    if (const auto* description = root.Attribute("description"))
        profile.description = *description;
    std::set<uint16_t> numbers;
    for (const XmlElement& child : root.children) {
        // Other child elements are ignored, not refused.
        if (child.name != "streamconfig")
            continue;
        StreamProfile stream = Stream(child);
        // The second member of insert's result is false when the number is already in the set, so
        // a repeat ends the parse.
        if (!numbers.insert(stream.number).second) {
            throw ProfileError("profile: stream number " + std::to_string(stream.number) + " repeated");
        }
        profile.streams.push_back(std::move(stream));
    }
    if (profile.streams.empty())
        throw ProfileError("profile: no streams");
    return profile;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        // A high surrogate joins the low one after it, and the extra step of i consumes that
        // second unit. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written below as F0 9F
        // 98 80. The test of i + 1 keeps a high surrogate at the end of the text from reading past
        // it.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        // The lead byte's top bits tell the sequence length, and each following byte carries six
        // bits: U+00E9 becomes C3 A9.
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace tamo::wmf
