// What every implementation of the XML documents shares, whatever parses them: how a
// document's bytes are read (capped, and from the skin packages when the path is missing on
// disk) and the rules a parsed document is held to (xml_document.h says which and why).
#pragma once

#include <functional>
#include <string>

namespace kov {

using PackedReader = std::function<bool(const std::string& path, std::string* bytes)>;

// The bytes of the document at path: the file when there is one (refused when it is not a
// regular file or is over kMaxXmlBytes), else what packedReader gives, under the same cap.
bool ReadXmlDocumentBytes(const std::string& path, const PackedReader& packedReader,
                          std::string* bytes);

// Whether a document type declaration may stand, given its text after "<!DOCTYPE": only when
// allowed, and then only a plain one that declares, names and carries nothing.
bool XmlDoctypeAllowed(const std::string& declaration, bool allowDoctype);

// Whether a document of that many root elements loads: exactly one when strict, else any
// number from one (the first then stands for the document).
bool XmlRootsAllowed(int roots, bool strict);

}  // namespace kov
