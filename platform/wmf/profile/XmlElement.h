#pragma once
// A small XML reader for profile text: elements, attributes, comments, the
// declaration and the five predefined entities. Names are folded to lower
// case; text content is ignored. Throws ProfileError on malformed input.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tamo::wmf {

struct XmlElement {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::vector<XmlElement> children;

    const std::string* Attribute(std::string_view key) const;
    const XmlElement* Child(std::string_view childName) const;
};

// Nesting deeper than this is refused, so that hostile text cannot exhaust the stack.
inline constexpr int kMaxXmlDepth = 32;

XmlElement ParseXml(std::string_view text);

}  // namespace tamo::wmf
