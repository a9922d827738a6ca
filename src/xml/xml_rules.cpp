/*
 * Reads a document's bytes under the size cap, and judges type declarations and root counts for
 * both XML implementations.
 */
#include "xml/xml_rules.h"

#include "base/capped_file.h"
#include "xml/xml_document.h"

namespace kov {

bool ReadXmlDocumentBytes(const std::string& path, const PackedReader& packedReader,
                          std::string* bytes) {
    // A file on disk wins; Refused ends the search, so packed bytes never stand in for a refused
    // file, and any other result asks packedReader, held to the same cap.
    const CappedRead read = ReadCappedFile(path, kMaxXmlBytes, bytes);
    if (read == CappedRead::Read)
        return true;
    if (read == CappedRead::Refused)
        return false;
    return packedReader && packedReader(path, bytes) && bytes->size() <= kMaxXmlBytes;
}

bool XmlDoctypeAllowed(const std::string& declaration, bool allowDoctype) {
    if (!allowDoctype)
        return false;
    // Plain substring tests: a word anywhere in the text, even inside a name, refuses the
    // declaration.
    for (const char* word : {"ENTITY", "SYSTEM", "PUBLIC", "[", "%"})
        if (declaration.find(word) != std::string::npos)
            return false;
    return true;
}

bool XmlRootsAllowed(int roots, bool strict) {
    return strict ? roots == 1 : roots >= 1;
}

}  // namespace kov
