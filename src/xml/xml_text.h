// A document's text made ready for a conforming parser (XmlLite on Windows) so that it reads
// as the Linux parser, pugixml, reads the same bytes; shared so that the Linux fuzz target
// holds it to pugixml.
//
// - The bytes are decoded as pugixml guesses them: a byte order mark, the first characters
//   of UTF-16 or UTF-32, else UTF-8 as it stands, or Latin-1 when the declaration says so. A
//   declaration's own encoding decides nothing else.
// - A document type declaration outside the elements is held to the rules (xml_rules.h) and
//   dropped, so that the parser, which may prohibit them, never processes one; so are XML
//   declarations outside the elements, which pugixml skips wherever they stand.
// - A "&" that starts no predefined entity or character reference stays text, as pugixml
//   reads it ("&lol9;" is itself): it is written as "&amp;".
// - The document is put inside an element of our own, kXmlWrapperName, so that several
//   roots and text beside them parse; its children are the document's roots.
#pragma once

#include <string>

namespace kov {

inline constexpr char kXmlWrapperName[] = "kov-xml-document";

// The document's text in UTF-8, decoded as pugixml guesses its encoding.
std::string XmlBytesAsUtf8(const std::string& bytes);

// The text a conforming parser is given, in UTF-8; false when a type declaration breaks the
// rules. A NUL ends the document, as it does for pugixml (and XmlLite under Wine, which
// would wait for more after one, never sees it).
bool PrepareXmlText(const std::string& utf8, bool allowDoctype, std::string* out);

}  // namespace kov
