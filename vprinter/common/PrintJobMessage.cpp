/*
 * Builds and takes apart the text messages about a print job. A sender composes a text with
 * StartDocText, ProcDocText or EndDocText and turns it into bytes with EncodePrintJobMessage; a
 * receiver runs DecodePrintJobMessage and then ParsePrintJobMessage. Parsing checks only the
 * keyword and the separators, so the form of the id is tested apart, by IsJobIdShaped.
 */
#include "vprinter/common/PrintJobMessage.h"

#include <climits>

namespace tamo::vprinter {

namespace {

std::u16string Ascii(std::string_view text)
{
    return std::u16string(text.begin(), text.end());
}

bool IsHex(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool IsSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// Reads leading spaces, one optional sign and then digits up to the first other character; without
// digits the result is 0, so "12x" gives 12 and "x" gives 0.
int32_t ReadDecimal(std::u16string_view text)
{
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        // Held at 2147483648, one above INT32_MAX, so a long run of digits cannot overflow the
        // 64-bit value while -2147483648 can still be reached.
        if (value > static_cast<int64_t>(INT32_MAX) + 1)
            value = static_cast<int64_t>(INT32_MAX) + 1;
    }
    if (negative)
        return static_cast<int32_t>(-value);
    return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

}  // namespace

std::wstring SessionPipeName(unsigned long sessionId)
{
    return std::wstring(kPrintJobPipe) + L"_session" + std::to_wstring(sessionId);
}

std::vector<uint8_t> EncodePrintJobMessage(std::u16string_view text)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() * 2 + 1);
    for (char16_t c : text) {
        bytes.push_back(static_cast<uint8_t>(c & 0xff));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    // Makes the length odd; DecodePrintJobMessage drops this byte through its division by two.
    bytes.push_back(0);
    return bytes;
}

std::u16string StartDocText(std::u16string_view id)
{
    return u"startdoc:" + std::u16string(id);
}

std::u16string ProcDocText(std::u16string_view id, int32_t byteCount)
{
    return u"procdoc:" + std::u16string(id) + u"," + Ascii(std::to_string(byteCount));
}

std::u16string EndDocText(std::u16string_view id, std::u16string_view path)
{
    return u"enddoc:" + std::u16string(id) + u"," + std::u16string(path);
}

std::u16string DecodePrintJobMessage(const uint8_t* bytes, size_t byteCount)
{
    std::u16string text(byteCount / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return text;
}

bool ParsePrintJobMessage(std::u16string_view text, PrintJobMessage& message)
{
    const size_t colon = text.find(u':');
    if (colon == std::u16string_view::npos)
        return false;
    const std::u16string_view keyword = text.substr(0, colon);
    const std::u16string_view rest = text.substr(colon + 1);
    if (keyword == u"startdoc") {
        message = {PrintJobEvent::StartDoc, std::u16string(rest), 0, {}};
        return true;
    }
    const bool proc = keyword == u"procdoc";
    if (!proc && keyword != u"enddoc")
        return false;
    // Searched from the right, so "procdoc:a,b,12" gives the id "a,b" and the count 12.
    const size_t comma = rest.rfind(u',');
    if (comma == std::u16string_view::npos)
        return false;
    // Written only after all checks, so a refused text leaves the caller's message as it was.
    message.event = proc ? PrintJobEvent::ProcDoc : PrintJobEvent::EndDoc;
    message.id = std::u16string(rest.substr(0, comma));
    message.byteCount = proc ? ReadDecimal(rest.substr(comma + 1)) : 0;
    message.path = proc ? std::u16string() : std::u16string(rest.substr(comma + 1));
    return true;
}

bool IsJobIdShaped(std::u16string_view id)
{
    // Braces are stripped only as a pair around 36 characters; a lone brace leaves a wrong length
    // or fails as a non-hex character.
    if (id.size() == 38 && id.front() == u'{' && id.back() == u'}')
        id = id.substr(1, 36);
    if (id.size() != 36)
        return false;
    for (size_t i = 0; i < id.size(); ++i) {
        // The dashes of the 8-4-4-4-12 grouping.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? id[i] != u'-' : !IsHex(id[i]))
            return false;
    }
    return true;
}

}  // namespace tamo::vprinter
