// The engine's XML documents, on pugixml. Nothing outside the document is ever read: no
// external DTD or entity is fetched and no entity is expanded beyond the five predefined
// ones and character references. A document type declaration that declares entities or
// names an outside resource is refused; so is a file over kMaxXmlBytes.
//
// The two load options: the first (strict) refuses a document with more than one root
// element, where off the first root is used; the second allows a plain document type
// declaration (a name only), which is otherwise refused as well.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "config/skin_services.h"

namespace kov::vantle {

constexpr std::size_t kMaxXmlBytes = 8u << 20;

class PugiDocument;

// A new document; reading a path missing on disk falls back to `packedReader` when given
// (the skin packages), which fills the bytes of a full path.
std::shared_ptr<XmlDocument> NewXmlDocument(
    std::function<bool(const std::string& path, std::string* bytes)> packedReader = {});

// Parses bytes already in memory with the same rules (strict, no type declaration).
std::shared_ptr<XmlDocument> ParseXmlBytes(const std::string& bytes);

}  // namespace kov::vantle
