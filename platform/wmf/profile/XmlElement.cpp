#include "platform/wmf/profile/XmlElement.h"

#include <cctype>

#include "platform/wmf/profile/ProfileError.h"

namespace tamo::wmf {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  XmlElement Document() {
    SkipMisc();
    if (!At("<")) Fail("no root element");
    XmlElement root = Element(1);
    SkipMisc();
    if (pos_ != text_.size()) Fail("text after the root element");
    return root;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw ProfileError("profile XML: " + what + " at offset " + std::to_string(pos_));
  }
  bool At(std::string_view token) const { return text_.substr(pos_, token.size()) == token; }
  bool IsSpace(char c) const { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  void SkipSpace() {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
  }
  void SkipPast(std::string_view end) {
    const size_t found = text_.find(end, pos_);
    if (found == std::string_view::npos) Fail("unterminated markup");
    pos_ = found + end.size();
  }
  // Whitespace, comments, processing instructions and the declaration.
  void SkipMisc() {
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
  std::string Name() {
    const size_t start = pos_;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ':' || c == '.')) break;
      ++pos_;
    }
    if (pos_ == start) Fail("name expected");
    return Lower(text_.substr(start, pos_ - start));
  }
  std::string Unescape(std::string_view raw) const {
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
          i += entity.size() - 1;
          known = true;
          break;
        }
      }
      if (!known) throw ProfileError("profile XML: unknown entity");
    }
    return value;
  }
  XmlElement Element(int depth) {
    if (depth > kMaxXmlDepth) Fail("elements nested too deeply");
    ++pos_;  // '<'
    XmlElement element;
    element.name = Name();
    for (;;) {
      SkipSpace();
      if (At("/>")) {
        pos_ += 2;
        return element;
      }
      if (At(">")) {
        ++pos_;
        break;
      }
      std::string key = Name();
      SkipSpace();
      if (!At("=")) Fail("'=' expected");
      ++pos_;
      SkipSpace();
      if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\'')) Fail("quoted value expected");
      const char quote = text_[pos_++];
      const size_t end = text_.find(quote, pos_);
      if (end == std::string_view::npos) Fail("unterminated value");
      element.attributes[std::move(key)] = Unescape(text_.substr(pos_, end - pos_));
      pos_ = end + 1;
    }
    // Content: children, comments and ignored text, up to the end tag.
    for (;;) {
      const size_t next = text_.find('<', pos_);
      if (next == std::string_view::npos) Fail("missing end tag of " + element.name);
      pos_ = next;
      if (At("<!--")) {
        SkipPast("-->");
      } else if (At("<?")) {
        SkipPast("?>");
      } else if (At("</")) {
        pos_ += 2;
        if (Name() != element.name) Fail("mismatched end tag of " + element.name);
        SkipSpace();
        if (!At(">")) Fail("'>' expected");
        ++pos_;
        return element;
      } else {
        element.children.push_back(Element(depth + 1));
      }
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

const std::string* XmlElement::Attribute(std::string_view key) const {
  const auto found = attributes.find(std::string(key));
  return found == attributes.end() ? nullptr : &found->second;
}

const XmlElement* XmlElement::Child(std::string_view childName) const {
  for (const auto& child : children) {
    if (child.name == childName) return &child;
  }
  return nullptr;
}

XmlElement ParseXml(std::string_view text) { return Parser(text).Document(); }

}  // namespace tamo::wmf
