// XML documents: the interface the configuration reads through, and its implementation that
// the skin engine hands out, on pugixml on Linux (xml_document.cpp) and on XmlLite on Windows
// (xml_document_win.cpp), under the same rules (xml_rules.h). Nothing outside a document is
// ever read: no external DTD or entity is fetched and no entity is expanded beyond the five
// predefined ones and character references. A document type declaration that declares
// entities, names an outside resource or carries an internal subset ("[", "%") is refused;
// so is a file over kMaxXmlBytes, so that hostile input costs bounded memory and time.
//
// The two load options: the first (strict) refuses a document with more than one root
// element, where off the first root is used; the second allows a plain document type
// declaration (a name only), which is otherwise refused as well.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace kov {

// An attribute value as a document gives it: text, or something that is not text.
struct XmlValue {
    bool isText = false;
    std::string text;  // UTF-8
};

class XmlNodeList;

class XmlNode {
public:
    virtual ~XmlNode() = default;
    virtual bool IsElement() const = 0;
    // Element name; empty for other nodes.
    virtual std::string Name() const = 0;
    // The elements of a name inside this element, in document order.
    virtual std::shared_ptr<XmlNodeList> ElementsByName(const std::string& name) const = 0;
    // False when the request fails (no such attribute, not an element).
    virtual bool GetAttribute(const std::string& name, XmlValue* value) const = 0;
};

class XmlNodeList {
public:
    virtual ~XmlNodeList() = default;
    virtual int Length() const = 0;
    // Null outside 0..Length()-1.
    virtual std::shared_ptr<XmlNode> Item(int index) const = 0;
};

class XmlDocument {
public:
    virtual ~XmlDocument() = default;
    // Two load options, set before loading (above).
    virtual void SetLoadOptions(bool first, bool second) = 0;
    virtual bool Load(const std::string& path) = 0;
    // The document's elements of a name, in document order.
    virtual std::shared_ptr<XmlNodeList> ElementsByName(const std::string& name) const = 0;
};

constexpr std::size_t kMaxXmlBytes = 8u << 20;

// A new document (strict, no type declaration until the options say otherwise); reading a
// path missing on disk falls back to `packedReader` when given (the skin packages), which
// fills the bytes of a full path.
std::shared_ptr<XmlDocument> NewXmlDocument(
    std::function<bool(const std::string& path, std::string* bytes)> packedReader = {});

// Parses bytes already in memory with the same rules (strict, no type declaration); null
// when they do not parse.
std::shared_ptr<XmlDocument> ParseXmlBytes(const std::string& bytes);

}  // namespace kov
