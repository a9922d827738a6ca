// XML documents on Windows, parsed by XmlLite, the system's own small pull parser
// (xmllite.dll, loaded from the system folder: mingw has its header but no import library).
// The rules are the Linux program's (xml_rules.h), and so is what a document reads as: the
// text XmlLite is given is made ready by xml_text.h, which decodes it as pugixml would, holds
// a type declaration to the rules and drops it, keeps a "&" that starts no reference as text,
// and puts the document inside an element of our own, so that several roots and text beside
// them parse; the roots are counted against the load options after.
//
// What is not well-formed otherwise is refused here where pugixml may be lenient: duplicate
// attributes, "<" in an attribute value, control characters, undeclared prefixes, bytes that
// are not UTF-8 in a UTF-8 document.
#include <windows.h>
// After windows.h.
#include <shlwapi.h>
#include <xmllite.h>

#include <cstdint>
#include <vector>

#include "xml/xml_document.h"
#include "xml/xml_rules.h"
#include "xml/xml_text.h"

namespace kov {
namespace {

using CreateXmlReaderFunction = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

// XmlLite's factory from the system folder only: a DLL of that name beside the program is
// never loaded instead.
CreateXmlReaderFunction XmlLiteFactory() {
    static const CreateXmlReaderFunction factory = []() -> CreateXmlReaderFunction {
        wchar_t folder[MAX_PATH];
        const UINT n = ::GetSystemDirectoryW(folder, MAX_PATH);
        if (n == 0 || n >= MAX_PATH)
            return nullptr;
        const std::wstring path = std::wstring(folder, n) + L"\\xmllite.dll";
        HMODULE module = ::LoadLibraryW(path.c_str());
        if (!module)
            return nullptr;
        return reinterpret_cast<CreateXmlReaderFunction>(
            reinterpret_cast<void*>(::GetProcAddress(module, "CreateXmlReader")));
    }();
    return factory;
}

std::string Utf8(const wchar_t* text, std::size_t length) {
    if (length == 0)
        return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                        nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), n, nullptr,
                              nullptr);
    return out;
}

struct Element {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::size_t end = 0;  // one past its last descendant in document order
    bool root = false;
};

// A parsed document: its elements in document order, each followed by its descendants.
struct Tree {
    std::vector<Element> elements;
};
using TreePtr = std::shared_ptr<Tree>;

template <typename T>
struct Released {
    T* p = nullptr;
    ~Released() {
        if (p)
            p->Release();
    }
};

TreePtr Parse(const std::string& text) {
    const CreateXmlReaderFunction create = XmlLiteFactory();
    if (!create)
        return nullptr;
    Released<IXmlReader> reader;
    if (FAILED(create(__uuidof(IXmlReader), reinterpret_cast<void**>(&reader.p), nullptr)))
        return nullptr;
    // Prohibited is XmlLite's default already; no limit on depth, since the tree is walked
    // without recursion.
    if (FAILED(reader.p->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit)) ||
        FAILED(reader.p->SetProperty(XmlReaderProperty_MaxElementDepth, 0)))
        return nullptr;
    // UTF-8 with its byte order mark, the one encoding XmlLite is left to see (under Wine, its
    // buffer for UTF-16 input overflows on long documents).
    const std::string bytes = "\xEF\xBB\xBF" + text;
    Released<IStream> stream;
    stream.p = ::SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()),
                                   static_cast<UINT>(bytes.size()));
    if (!stream.p || FAILED(reader.p->SetInput(stream.p)))
        return nullptr;

    auto tree = std::make_shared<Tree>();
    constexpr std::size_t kOurs = static_cast<std::size_t>(-1);
    std::vector<std::size_t> open;
    XmlNodeType type = XmlNodeType_None;
    HRESULT hr = S_OK;
    while ((hr = reader.p->Read(&type)) == S_OK) {
        if (type == XmlNodeType_EndElement) {
            if (open.empty())
                return nullptr;
            if (open.back() != kOurs)
                tree->elements[open.back()].end = tree->elements.size();
            open.pop_back();
            continue;
        }
        if (type != XmlNodeType_Element)
            continue;
        const bool empty = reader.p->IsEmptyElement();
        if (open.empty()) {  // our own element around the document
            if (!empty)
                open.push_back(kOurs);
            continue;
        }
        Element element;
        const WCHAR* name = nullptr;
        UINT length = 0;
        if (FAILED(reader.p->GetQualifiedName(&name, &length)))
            return nullptr;
        element.name = Utf8(name, length);
        element.root = open.size() == 1;
        for (HRESULT at = reader.p->MoveToFirstAttribute(); at == S_OK;
             at = reader.p->MoveToNextAttribute()) {
            const WCHAR* value = nullptr;
            UINT valueLength = 0;
            if (FAILED(reader.p->GetQualifiedName(&name, &length)) ||
                FAILED(reader.p->GetValue(&value, &valueLength)))
                return nullptr;
            element.attributes.emplace_back(Utf8(name, length), Utf8(value, valueLength));
        }
        tree->elements.push_back(std::move(element));
        const std::size_t index = tree->elements.size() - 1;
        if (empty)
            tree->elements[index].end = index + 1;
        else
            open.push_back(index);
    }
    if (FAILED(hr) || !open.empty())
        return nullptr;
    return tree;
}

class Node final : public XmlNode {
public:
    Node(TreePtr tree, std::size_t index) : m_tree(std::move(tree)), m_index(index) {}
    bool IsElement() const override { return true; }
    std::string Name() const override { return m_tree->elements[m_index].name; }
    std::shared_ptr<XmlNodeList> ElementsByName(const std::string& name) const override;
    bool GetAttribute(const std::string& name, XmlValue* value) const override {
        if (!value)
            return false;
        for (const auto& [key, text] : m_tree->elements[m_index].attributes) {
            if (key == name) {
                value->isText = true;
                value->text = text;
                return true;
            }
        }
        return false;
    }

private:
    TreePtr m_tree;
    std::size_t m_index;
};

class NodeList final : public XmlNodeList {
public:
    NodeList(TreePtr tree, std::vector<std::size_t> indexes)
        : m_tree(std::move(tree)), m_indexes(std::move(indexes)) {}
    int Length() const override { return static_cast<int>(m_indexes.size()); }
    std::shared_ptr<XmlNode> Item(int index) const override {
        if (index < 0 || index >= Length())
            return nullptr;
        return std::make_shared<Node>(m_tree, m_indexes[static_cast<std::size_t>(index)]);
    }

private:
    TreePtr m_tree;
    std::vector<std::size_t> m_indexes;
};

// The elements of a name among [first, end), in document order.
std::shared_ptr<XmlNodeList> Select(const TreePtr& tree, std::size_t first, std::size_t end,
                                    const std::string& name) {
    std::vector<std::size_t> found;
    if (tree)
        for (std::size_t i = first; i < end; ++i)
            if (tree->elements[i].name == name)
                found.push_back(i);
    return std::make_shared<NodeList>(tree, std::move(found));
}

std::shared_ptr<XmlNodeList> Node::ElementsByName(const std::string& name) const {
    return Select(m_tree, m_index + 1, m_tree->elements[m_index].end, name);
}

class Document final : public XmlDocument {
public:
    explicit Document(PackedReader packed) : m_packed(std::move(packed)) {}

    void SetLoadOptions(bool strict, bool allowDoctype) override {
        m_strict = strict;
        m_allowDoctype = allowDoctype;
    }

    bool Load(const std::string& path) override {
        m_tree.reset();
        std::string bytes;
        if (!ReadXmlDocumentBytes(path, m_packed, &bytes))
            return false;
        return LoadBytes(bytes);
    }

    bool LoadBytes(const std::string& bytes) {
        m_tree.reset();
        std::string text;
        if (!PrepareXmlText(XmlBytesAsUtf8(bytes), m_allowDoctype, &text))
            return false;
        TreePtr tree = Parse(text);
        if (!tree)
            return false;
        int roots = 0;
        for (const Element& e : tree->elements)
            roots += e.root ? 1 : 0;
        if (!XmlRootsAllowed(roots, m_strict))
            return false;
        m_tree = std::move(tree);
        return true;
    }

    std::shared_ptr<XmlNodeList> ElementsByName(const std::string& name) const override {
        if (!m_tree)
            return Select(nullptr, 0, 0, name);
        // Lenient: the first root element, the first element of all, stands for the document.
        const std::size_t end = m_strict ? m_tree->elements.size() : m_tree->elements[0].end;
        return Select(m_tree, 0, end, name);
    }

private:
    PackedReader m_packed;
    TreePtr m_tree;
    bool m_strict = true;
    bool m_allowDoctype = false;
};

}  // namespace

std::shared_ptr<XmlDocument> NewXmlDocument(
    std::function<bool(const std::string& path, std::string* bytes)> packedReader) {
    return std::make_shared<Document>(std::move(packedReader));
}

std::shared_ptr<XmlDocument> ParseXmlBytes(const std::string& bytes) {
    auto doc = std::make_shared<Document>(nullptr);
    if (!doc->LoadBytes(bytes))
        return nullptr;
    return doc;
}

}  // namespace kov
