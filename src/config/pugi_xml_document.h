// An XmlDocument of our own on pugixml, for when no skin engine provides one. pugixml
// never fetches anything: no external entities, no external DTD, no entity expansion
// beyond the five predefined ones and character references. On top of that a document
// that declares entities or names an external DTD is refused, and so is a file larger than
// kMaxXmlDocumentBytes, so that hostile input costs bounded memory and time.
#pragma once

#include <cstddef>
#include <memory>

#include "config/skin_services.h"

namespace kov {

constexpr std::size_t kMaxXmlDocumentBytes = 8u << 20;

std::shared_ptr<XmlDocument> CreatePugiXmlDocument();

}  // namespace kov
