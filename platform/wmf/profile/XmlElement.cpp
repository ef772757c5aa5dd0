/*
 * Reads XML text into a tree of XmlElement values by recursive descent. ParseXml runs a temporary
 * Parser, whose Document skips the prolog, reads the root through Element and insists that only
 * comments, instructions and space follow it. Element calls itself for each child, and the methods
 * share one read position that moves forward through the text. The first error throws, so callers
 * get a whole tree or none; they then look things up with Attribute and Child.
 */
#include "platform/wmf/profile/XmlElement.h"

#include <cctype>

#include "platform/wmf/profile/ProfileError.h"

namespace tamo::wmf {
namespace {

// The cast matters: tolower is undefined for negative values other than EOF, which UTF-8 bytes can
// be where char is signed.
std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Good for one text, which must outlive it, as only a view is held. m_pos may reach the end of
// m_text but never pass it; At depends on this, because substr throws for a start beyond the end.
class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    XmlElement Document()
    {
        SkipMisc();
        if (!At("<"))
            Fail("no root element");
        XmlElement root = Element(1);
        SkipMisc();
        if (m_pos != m_text.size())
            Fail("text after the root element");
        return root;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const
    {
        throw ProfileError("profile XML: " + what + " at offset " + std::to_string(m_pos));
    }
    bool At(std::string_view token) const { return m_text.substr(m_pos, token.size()) == token; }
    bool IsSpace(char c) const { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    void SkipSpace()
    {
        while (m_pos < m_text.size() && IsSpace(m_text[m_pos]))
            ++m_pos;
    }
    void SkipPast(std::string_view end)
    {
        const size_t found = m_text.find(end, m_pos);
        if (found == std::string_view::npos)
            Fail("unterminated markup");
        m_pos = found + end.size();
    }
    // Whitespace, comments, processing instructions and the declaration.
    void SkipMisc()
    {
        for (;;) {
            SkipSpace();
            if (At("<!--")) {
                SkipPast("-->");
            } else if (At("<?")) {
                SkipPast("?>");
            } else {
                return;
            }
        }
    }
    // Throws instead of returning an empty name, so the attribute loop cannot spin without moving
    // forward.
    std::string Name()
    {
        const size_t start = m_pos;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ':' ||
                  c == '.'))
                break;
            ++m_pos;
        }
        if (m_pos == start)
            Fail("name expected");
        return Lower(m_text.substr(start, m_pos - start));
    }
    // Works in one pass and does not rescan its output, so an escaped ampersand followed by lt;
    // stays as that text. Numeric character references are not in the table and throw.
    std::string Unescape(std::string_view raw) const
    {
        std::string value;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '&') {
                value += raw[i];
                continue;
            }
            static constexpr std::pair<std::string_view, char> kEntities[] = {
                {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
            bool known = false;
            for (const auto& [entity, c] : kEntities) {
                if (raw.substr(i, entity.size()) == entity) {
                    value += c;
                    // The loop's own increment steps over the entity's last character.
                    i += entity.size() - 1;
                    known = true;
                    break;
                }
            }
            if (!known)
                throw ProfileError("profile XML: unknown entity");
        }
        return value;
    }
    XmlElement Element(int depth)
    {
        // The root has depth 1, so 32 nested levels are read and the 33rd is refused.
        if (depth > kMaxXmlDepth)
            Fail("elements nested too deeply");
        // Callers come here only with m_pos on the opening bracket.
        ++m_pos;  // '<'
        XmlElement element;
        element.name = Name();
        for (;;) {
            SkipSpace();
            if (At("/>")) {
                m_pos += 2;
                return element;
            }
            if (At(">")) {
                ++m_pos;
                break;
            }
            std::string key = Name();
            SkipSpace();
            if (!At("="))
                Fail("'=' expected");
            ++m_pos;
            SkipSpace();
            if (m_pos >= m_text.size() || (m_text[m_pos] != '"' && m_text[m_pos] != '\''))
                Fail("quoted value expected");
            // The value runs to the next quote of the same kind, so the other kind may appear
            // inside it.
            const char quote = m_text[m_pos++];
            const size_t end = m_text.find(quote, m_pos);
            if (end == std::string_view::npos)
                Fail("unterminated value");
            // A repeated attribute overwrites the earlier value.
            element.attributes[std::move(key)] = Unescape(m_text.substr(m_pos, end - m_pos));
            m_pos = end + 1;
        }
        // Content: children, comments and ignored text, up to the end tag.
        for (;;) {
            // Jumping to the next bracket is what drops text content.
            const size_t next = m_text.find('<', m_pos);
            if (next == std::string_view::npos)
                Fail("missing end tag of " + element.name);
            m_pos = next;
            if (At("<!--")) {
                SkipPast("-->");
            } else if (At("<?")) {
                SkipPast("?>");
            } else if (At("</")) {
                m_pos += 2;
                // Both names are folded, so an element may close in different letter case.
                if (Name() != element.name)
                    Fail("mismatched end tag of " + element.name);
                SkipSpace();
                if (!At(">"))
                    Fail("'>' expected");
                ++m_pos;
                return element;
            } else {
                // Whatever is left must be a child. A CDATA section also comes here and fails,
                // because Name does not accept the exclamation mark.
                element.children.push_back(Element(depth + 1));
            }
        }
    }

    std::string_view m_text;
    size_t m_pos = 0;
};

}  // namespace

// The parser stores folded names, so the key must be lower case. The pointer leads into this
// element's map and is valid only while that entry exists.
const std::string* XmlElement::Attribute(std::string_view key) const
{
    const auto found = attributes.find(std::string(key));
    return found == attributes.end() ? nullptr : &found->second;
}

// Searches direct children only; of several with the same name the first is returned.
const XmlElement* XmlElement::Child(std::string_view childName) const
{
    for (const auto& child : children) {
        if (child.name == childName)
            return &child;
    }
    return nullptr;
}

XmlElement ParseXml(std::string_view text)
{
    return Parser(text).Document();
}

}  // namespace tamo::wmf
