/*
 * Implements XmlDocument, XmlNodeList and XmlNode on pugixml. Load reads the file with a size
 * bound, parses it with document type nodes kept, and refuses what IsAcceptableTopLevel rejects.
 * The parsed document sits in a shared_ptr that each node and list also holds, so results stay
 * valid after the document object is gone. ElementsByName, on the document or on a node, answers a
 * flat list that Descendants gathers without recursion.
 */
#include "config/pugi_xml_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pugixml.hpp>

#include <string>
#include <vector>

namespace kov {
namespace {

using DocPtr = std::shared_ptr<pugi::xml_document>;

// Every element named `name` below `root`, in document order, without recursion (a deeply
// nested document must not exhaust the stack).
std::vector<pugi::xml_node> Descendants(pugi::xml_node root, const std::string& name) {
    std::vector<pugi::xml_node> found;
    pugi::xml_node node = root.first_child();
    while (node) {
        if (node.type() == pugi::node_element && name == node.name())
            found.push_back(node);
        // Depth-first: the walk goes into children before siblings.
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        // Climbs until a node has a next sibling, never past root. For root → A(B), C the order is
        // A, B, then up to A, then C.
        while (node && node != root && !node.next_sibling())
            node = node.parent();
        if (!node || node == root)
            break;
        node = node.next_sibling();
    }
    return found;
}

class PugiNodeList;

class PugiNode : public XmlNode {
public:
    PugiNode(DocPtr doc, pugi::xml_node node) : m_doc(std::move(doc)), m_node(node) {}
    bool IsElement() const override { return m_node.type() == pugi::node_element; }
    // Non-element nodes answer an empty name.
    std::string Name() const override { return IsElement() ? m_node.name() : std::string(); }
    std::shared_ptr<XmlNodeList> ElementsByName(const std::string& name) const override;
    // pugixml attributes are always text, so isText is always set on success.
    bool GetAttribute(const std::string& name, XmlValue* value) const override {
        if (!IsElement())
            return false;
        const pugi::xml_attribute attr = m_node.attribute(name.c_str());
        if (!attr)
            return false;
        value->isText = true;
        value->text = attr.value();
        return true;
    }

private:
    DocPtr m_doc;  // keeps the nodes alive after the document object is gone
    pugi::xml_node m_node;
};

class PugiNodeList : public XmlNodeList {
public:
    PugiNodeList(DocPtr doc, std::vector<pugi::xml_node> nodes)
        : m_doc(std::move(doc)), m_nodes(std::move(nodes)) {}
    int Length() const override { return static_cast<int>(m_nodes.size()); }
    std::shared_ptr<XmlNode> Item(int index) const override {
        // Out-of-range indexes answer null instead of throwing.
        if (index < 0 || index >= Length())
            return nullptr;
        return std::make_shared<PugiNode>(m_doc, m_nodes[static_cast<std::size_t>(index)]);
    }

private:
    DocPtr m_doc;
    std::vector<pugi::xml_node> m_nodes;
};

std::shared_ptr<XmlNodeList> PugiNode::ElementsByName(const std::string& name) const {
    std::vector<pugi::xml_node> nodes;
    // A non-element node answers an empty list, never null.
    if (IsElement())
        nodes = Descendants(m_node, name);
    return std::make_shared<PugiNodeList>(m_doc, std::move(nodes));
}

bool ReadSmallFile(const std::string& path, std::string* out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st {};
    // Only regular files pass, so a device or FIFO cannot block or stream without end. The size is
    // checked before any byte is read.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
              static_cast<std::size_t>(st.st_size) <= kMaxXmlDocumentBytes;
    if (ok) {
        out->clear();
        // The file is read in 64 KiB chunks on the stack.
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            // A read error fails the whole load; no partial content counts.
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            out->append(buf, static_cast<std::size_t>(n));
            // The file may grow while we read it.
            if (out->size() > kMaxXmlDocumentBytes) {
                ok = false;
                break;
            }
        }
    }
    ::close(fd);
    return ok;
}

// pugixml accepts several root elements; such a document is not well-formed and is
// refused. So is a document type declaration that declares entities or points at an
// external DTD, rather than half-honoured.
bool IsAcceptableTopLevel(const pugi::xml_document& doc) {
    int elements = 0;
    for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_element)
            ++elements;
        // The text of a document type node is what the parse_doctype flag keeps.
        if (node.type() != pugi::node_doctype)
            continue;
        const std::string text = node.value();
        // A plain substring search: one of these words anywhere in the declaration, even inside a
        // quoted string, refuses the document.
        for (const char* word : {"ENTITY", "SYSTEM", "PUBLIC"})
            if (text.find(word) != std::string::npos)
                return false;
    }
    // A document with no root element is refused as well.
    return elements == 1;
}

class PugiXmlDocument : public XmlDocument {
public:
    void SetLoadOptions(bool first, bool second) override {
        m_first = first;
        m_second = second;
    }

    bool Load(const std::string& path) override {
        // Cleared first, so a failed Load leaves no document behind.
        m_doc.reset();
        std::string bytes;
        if (!ReadSmallFile(path, &bytes))
            return false;
        auto doc = std::make_shared<pugi::xml_document>();
        const pugi::xml_parse_result result =
            doc->load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_doctype,
                             pugi::encoding_auto);
        if (!result || !IsAcceptableTopLevel(*doc))
            return false;
        m_doc = std::move(doc);
        return true;
    }

    std::shared_ptr<XmlNodeList> ElementsByName(const std::string& name) const override {
        std::vector<pugi::xml_node> nodes;
        // With no document loaded, an empty list is answered, never null.
        if (m_doc)
            nodes = Descendants(*m_doc, name);
        return std::make_shared<PugiNodeList>(m_doc, std::move(nodes));
    }

private:
    DocPtr m_doc;
    bool m_first = false;
    bool m_second = false;
};

}  // namespace

std::shared_ptr<XmlDocument> CreatePugiXmlDocument() {
    return std::make_shared<PugiXmlDocument>();
}

}  // namespace kov
