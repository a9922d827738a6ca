/*
 * Implements the XML document interface on pugixml. Document reads bytes through
 * ReadXmlDocumentBytes, parses them with type declarations kept so that Acceptable can hold them
 * and the root count to xml_rules, and keeps the tree only when both pass. Node and NodeList wrap
 * pugi::xml_node handles, and each also holds the shared document pointer, so the tree lives as
 * long as any node or list taken from it. Every element lookup goes through Descendants, an
 * iterative preorder walk. SetLoadOptions must come before Load or LoadBytes, since the options
 * are read while loading and by ElementsByName.
 */
#include "xml/xml_document.h"

#include <pugixml.hpp>

#include <vector>

#include "xml/xml_rules.h"

namespace kov {
namespace {

using DocPtr = std::shared_ptr<pugi::xml_document>;

// Every element of a name below root, in document order, walked without recursion so that
// deep nesting cannot exhaust the stack.
std::vector<pugi::xml_node> Descendants(pugi::xml_node root, const std::string& name) {
    std::vector<pugi::xml_node> found;
    // Starts at the first child, so root itself is never matched; callers add it themselves where
    // it should count.
    pugi::xml_node node = root.first_child();
    while (node) {
        if (node.type() == pugi::node_element && name == node.name())
            found.push_back(node);
        // Preorder: a node's children are taken before its next sibling, which keeps document
        // order.
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        // Climbs to the nearest ancestor that has a next sibling, never above root. Example: for
        // root>a>b with nothing after b or a, the climb goes b, a, root, and the check below ends
        // the walk.
        while (node && node != root && !node.next_sibling())
            node = node.parent();
        if (!node || node == root)
            break;
        node = node.next_sibling();
    }
    return found;
}

class Node final : public XmlNode {
public:
    Node(DocPtr doc, pugi::xml_node node) : m_doc(std::move(doc)), m_node(node) {}
    bool IsElement() const override { return m_node.type() == pugi::node_element; }
    std::string Name() const override { return IsElement() ? m_node.name() : std::string(); }
    std::shared_ptr<XmlNodeList> ElementsByName(const std::string& name) const override;
    bool GetAttribute(const std::string& name, XmlValue* value) const override {
        if (!IsElement() || !value)
            return false;
        const pugi::xml_attribute attr = m_node.attribute(name.c_str());
        if (!attr)
            return false;
        value->isText = true;
        value->text = attr.value();
        return true;
    }

private:
    // Keeps the parsed document alive; m_node is only a handle into it and would dangle once the
    // document was freed.
    DocPtr m_doc;
    pugi::xml_node m_node;
};

class NodeList final : public XmlNodeList {
public:
    NodeList(DocPtr doc, std::vector<pugi::xml_node> nodes)
        : m_doc(std::move(doc)), m_nodes(std::move(nodes)) {}
    int Length() const override { return static_cast<int>(m_nodes.size()); }
    std::shared_ptr<XmlNode> Item(int index) const override {
        if (index < 0 || index >= Length())
            return nullptr;
        // Each call makes a new Node, so two calls for the same index give distinct objects over
        // the same element.
        return std::make_shared<Node>(m_doc, m_nodes[static_cast<std::size_t>(index)]);
    }

private:
    DocPtr m_doc;
    std::vector<pugi::xml_node> m_nodes;
};

std::shared_ptr<XmlNodeList> Node::ElementsByName(const std::string& name) const {
    std::vector<pugi::xml_node> nodes;
    // A non-element node yields an empty list, never null.
    if (IsElement())
        nodes = Descendants(m_node, name);
    return std::make_shared<NodeList>(m_doc, std::move(nodes));
}

class Document final : public XmlDocument {
public:
    explicit Document(PackedReader packed) : m_packed(std::move(packed)) {}

    void SetLoadOptions(bool strict, bool allowDoctype) override {
        m_strict = strict;
        m_allowDoctype = allowDoctype;
    }

    bool Load(const std::string& path) override {
        // Cleared first, so a failed load leaves no earlier document behind and ElementsByName
        // then returns empty lists.
        m_doc.reset();
        std::string bytes;
        if (!ReadXmlDocumentBytes(path, m_packed, &bytes))
            return false;
        return LoadBytes(bytes);
    }

    bool LoadBytes(const std::string& bytes) {
        m_doc.reset();
        auto doc = std::make_shared<pugi::xml_document>();
        // parse_doctype keeps DOCTYPE nodes in the tree so that Acceptable can see and judge them.
        const unsigned options = pugi::parse_default | pugi::parse_doctype;
        if (!doc->load_buffer(bytes.data(), bytes.size(), options, pugi::encoding_auto))
            return false;
        if (!Acceptable(*doc))
            return false;
        m_doc = std::move(doc);
        return true;
    }

    std::shared_ptr<XmlNodeList> ElementsByName(const std::string& name) const override {
        std::vector<pugi::xml_node> nodes;
        if (m_doc) {
            // Strict: the walk covers the whole document; XmlRootsAllowed has already required
            // exactly one root element.
            if (m_strict) {
                nodes = Descendants(*m_doc, name);
            } else {
                // Lenient: the first root element stands for the document.
                const pugi::xml_node root = m_doc->document_element();
                // Descendants skips its start node, so the root is added by hand when its name
                // matches; later roots are never searched.
                if (root && name == root.name())
                    nodes.push_back(root);
                for (const pugi::xml_node& n : Descendants(root, name))
                    nodes.push_back(n);
            }
        }
        // With nothing loaded, the list is empty and holds a null document pointer.
        return std::make_shared<NodeList>(m_doc, std::move(nodes));
    }

private:
    bool Acceptable(const pugi::xml_document& doc) const {
        int roots = 0;
        // Only top-level nodes are looked at: element roots are counted, and each type
        // declaration's value is passed to XmlDoctypeAllowed.
        for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling()) {
            if (node.type() == pugi::node_element)
                ++roots;
            if (node.type() == pugi::node_doctype &&
                !XmlDoctypeAllowed(node.value(), m_allowDoctype))
                return false;
        }
        return XmlRootsAllowed(roots, m_strict);
    }

    PackedReader m_packed;
    DocPtr m_doc;
    // The defaults match what NewXmlDocument promises: strict, with no type declaration allowed.
    bool m_strict = true;
    bool m_allowDoctype = false;
};

}  // namespace

std::shared_ptr<XmlDocument> NewXmlDocument(
    std::function<bool(const std::string& path, std::string* bytes)> packedReader) {
    return std::make_shared<Document>(std::move(packedReader));
}

std::shared_ptr<XmlDocument> ParseXmlBytes(const std::string& bytes) {
    // Built without a packed reader; only the given bytes are parsed.
    auto doc = std::make_shared<Document>(nullptr);
    if (!doc->LoadBytes(bytes))
        return nullptr;
    return doc;
}

}  // namespace kov
