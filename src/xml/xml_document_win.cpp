// XML documents on Windows, parsed by XmlLite, the system's own small pull parser
// (xmllite.dll, loaded from the system folder: mingw has its header but no import library).
// The rules are the Linux program's (xml_rules.h), and so is what a document reads as:
//
// - the bytes are decoded as the Linux parser guesses them (a byte order mark, the first
//   characters of UTF-16 or UTF-32, else UTF-8, or Latin-1 when the declaration says so), so
//   that the declaration's own encoding never decides;
// - before XmlLite sees the text, a document type declaration is held to the rules and then
//   blanked out, so that XmlLite, which prohibits them, never processes one;
// - a "&" that starts no predefined entity or character reference stays text ("&lol9;" reads
//   as itself), as on Linux, where such a reference is never expanded;
// - the document is read inside an element of our own, so that several roots and text beside
//   them parse as they do on Linux; the roots are counted against the load options after.
//
// What is not well-formed otherwise is refused here where the Linux parser may be lenient
// (duplicate attributes, "<" in an attribute value, control characters, undeclared prefixes).
#include <windows.h>
// After windows.h.
#include <shlwapi.h>
#include <xmllite.h>

#include <cstdint>
#include <cwchar>
#include <vector>

#include "xml/xml_document.h"
#include "xml/xml_rules.h"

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

void AppendCodePoint(std::uint32_t c, std::wstring* out) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        *out += L'\uFFFD';
    } else if (c >= 0x10000) {
        c -= 0x10000;
        *out += static_cast<wchar_t>(0xD800 + (c >> 10));
        *out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
    } else {
        *out += static_cast<wchar_t>(c);
    }
}

bool StartsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// Whether the declaration at the start of a document names Latin-1, as the Linux parser
// checks it: encoding="latin1" or "ISO-8859-1", in any case.
bool DeclaresLatin1(const std::string& bytes) {
    if (!StartsWith(bytes, "<?xm"))
        return false;
    const std::size_t end = bytes.find("?>");
    const std::string declaration = bytes.substr(0, end);
    const std::size_t at = declaration.find("encoding");
    if (at == std::string::npos)
        return false;
    std::size_t i = at + 8;
    while (i < declaration.size() && (declaration[i] == ' ' || declaration[i] == '\t' ||
                                      declaration[i] == '\r' || declaration[i] == '\n'))
        ++i;
    if (i >= declaration.size() || declaration[i] != '=')
        return false;
    ++i;
    while (i < declaration.size() && (declaration[i] == ' ' || declaration[i] == '\t' ||
                                      declaration[i] == '\r' || declaration[i] == '\n'))
        ++i;
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\''))
        return false;
    const std::size_t close = declaration.find(declaration[i], i + 1);
    if (close == std::string::npos)
        return false;
    std::string name = declaration.substr(i + 1, close - i - 1);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return name == "latin1" || name == "iso-8859-1";
}

// The text of the document's bytes, decoded as the Linux parser guesses their encoding.
std::wstring Decode(const std::string& bytes) {
    auto at = [&bytes](std::size_t i) {
        return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0x100u;
    };
    const unsigned d0 = at(0), d1 = at(1), d2 = at(2), d3 = at(3);
    enum { Utf8, Utf16Le, Utf16Be, Utf32Le, Utf32Be, Latin1 } encoding = Utf8;
    std::size_t skip = 0;
    if (d0 == 0 && d1 == 0 && d2 == 0xFE && d3 == 0xFF)
        encoding = Utf32Be, skip = 4;
    else if (d0 == 0xFF && d1 == 0xFE && d2 == 0 && d3 == 0)
        encoding = Utf32Le, skip = 4;
    else if (d0 == 0xFE && d1 == 0xFF)
        encoding = Utf16Be, skip = 2;
    else if (d0 == 0xFF && d1 == 0xFE)
        encoding = Utf16Le, skip = 2;
    else if (d0 == 0xEF && d1 == 0xBB && d2 == 0xBF)
        encoding = Utf8, skip = 3;
    else if (d0 == 0 && d1 == 0 && d2 == 0 && d3 == 0x3C)
        encoding = Utf32Be;
    else if (d0 == 0x3C && d1 == 0 && d2 == 0 && d3 == 0)
        encoding = Utf32Le;
    else if (d0 == 0 && d1 == 0x3C)
        encoding = Utf16Be;
    else if (d0 == 0x3C && d1 == 0)
        encoding = Utf16Le;
    else if (DeclaresLatin1(bytes))
        encoding = Latin1;

    std::wstring text;
    const std::size_t n = bytes.size() - skip;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + skip;
    switch (encoding) {
        case Utf8: {
            if (n == 0)
                break;
            const char* p = bytes.data() + skip;
            const int units = ::MultiByteToWideChar(CP_UTF8, 0, p, static_cast<int>(n), nullptr, 0);
            text.assign(static_cast<std::size_t>(units > 0 ? units : 0), L'\0');
            if (units > 0)
                ::MultiByteToWideChar(CP_UTF8, 0, p, static_cast<int>(n), text.data(), units);
            break;
        }
        case Utf16Le:
        case Utf16Be:
            text.reserve(n / 2);
            for (std::size_t i = 0; i + 1 < n; i += 2)
                text += static_cast<wchar_t>(encoding == Utf16Le ? b[i] | (b[i + 1] << 8)
                                                                 : (b[i] << 8) | b[i + 1]);
            break;
        case Utf32Le:
        case Utf32Be:
            text.reserve(n / 4);
            for (std::size_t i = 0; i + 3 < n; i += 4)
                AppendCodePoint(encoding == Utf32Le
                                    ? b[i] | (b[i + 1] << 8) | (b[i + 2] << 16) |
                                          (static_cast<std::uint32_t>(b[i + 3]) << 24)
                                    : (static_cast<std::uint32_t>(b[i]) << 24) | (b[i + 1] << 16) |
                                          (b[i + 2] << 8) | b[i + 3],
                                &text);
            break;
        case Latin1:
            text.assign(b, b + n);
            break;
    }
    return text;
}

bool IsNameChar(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
           c == L'_' || c == L'-' || c == L'.' || c == L':' || c >= 0x80;
}

// Whether the "&" at text[i] starts a predefined entity or a character reference.
bool StartsReference(const std::wstring& text, std::size_t i) {
    std::size_t j = i + 1;
    if (j < text.size() && text[j] == L'#') {
        ++j;
        const bool hex = j < text.size() && text[j] == L'x';
        if (hex)
            ++j;
        const std::size_t digits = j;
        auto digit = [hex](wchar_t c) {
            return (c >= L'0' && c <= L'9') ||
                   (hex && ((c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F')));
        };
        while (j < text.size() && digit(text[j]))
            ++j;
        return j > digits && j < text.size() && text[j] == L';';
    }
    for (const wchar_t* name : {L"lt;", L"gt;", L"amp;", L"apos;", L"quot;"})
        if (text.compare(j, std::wcslen(name), name) == 0)
            return true;
    return false;
}

// The text XmlLite is given: the document inside an element of our own, with its
// declarations at the top level dropped (a type declaration only after it has passed the
// rules) and every "&" that starts no reference written as "&amp;". False when the type
// declaration is refused.
bool Prepare(const std::wstring& text, bool allowDoctype, std::wstring* out) {
    // NUL is no character of XML; XmlLite under Wine takes it for the end of its input and
    // waits for more.
    if (text.find(L'\0') != std::wstring::npos)
        return false;
    static const wchar_t kOpen[] = L"<kov-xml-document>";
    static const wchar_t kClose[] = L"</kov-xml-document>";
    out->assign(kOpen);
    out->reserve(text.size() + 64);
    const std::size_t n = text.size();
    auto startsAt = [&text](std::size_t i, const wchar_t* s) {
        return text.compare(i, std::wcslen(s), s) == 0;
    };
    // Copies through the end of the construct that ends with `close`, or to the end of text.
    auto copyThrough = [&](std::size_t i, const wchar_t* close, std::size_t from) {
        const std::size_t end = text.find(close, from);
        const std::size_t stop = end == std::wstring::npos ? n : end + std::wcslen(close);
        out->append(text, i, stop - i);
        return stop;
    };
    auto copyAmpersand = [&](std::size_t i) {
        out->append(StartsReference(text, i) ? L"&" : L"&amp;");
    };
    long depth = 0;
    std::size_t i = 0;
    while (i < n) {
        const wchar_t c = text[i];
        if (c == L'&') {
            copyAmpersand(i++);
            continue;
        }
        if (c != L'<') {
            *out += c;
            ++i;
            continue;
        }
        if (startsAt(i, L"<!--")) {
            i = copyThrough(i, L"-->", i + 4);
        } else if (startsAt(i, L"<![CDATA[")) {
            i = copyThrough(i, L"]]>", i + 9);
        } else if (startsAt(i, L"<!DOCTYPE") && depth <= 0) {
            // Its end: the first ">" outside quotes and an internal subset.
            std::size_t j = i + 9;
            wchar_t quote = 0;
            int brackets = 0;
            for (; j < n; ++j) {
                const wchar_t d = text[j];
                if (quote) {
                    if (d == quote)
                        quote = 0;
                } else if (d == L'"' || d == L'\'') {
                    quote = d;
                } else if (d == L'[') {
                    ++brackets;
                } else if (d == L']') {
                    --brackets;
                } else if (d == L'>' && brackets <= 0) {
                    break;
                }
            }
            if (j >= n || !XmlDoctypeAllowed(Utf8(text.data() + i + 9, j - i - 9), allowDoctype))
                return false;
            i = j + 1;
        } else if (startsAt(i, L"<?")) {
            std::size_t t = i + 2;
            while (t < n && IsNameChar(text[t]))
                ++t;
            const bool declaration = text.compare(i + 2, t - i - 2, L"xml") == 0;
            const std::size_t end = text.find(L"?>", i + 2);
            const std::size_t stop = end == std::wstring::npos ? n : end + 2;
            if (!declaration || depth > 0)
                out->append(text, i, stop - i);
            i = stop;
        } else if (startsAt(i, L"</")) {
            i = copyThrough(i, L">", i + 2);
            --depth;
        } else {
            // A start tag, to its ">" outside the quotes of its attribute values.
            wchar_t quote = 0;
            *out += text[i++];
            for (; i < n; ++i) {
                const wchar_t d = text[i];
                if (quote && d == L'&') {
                    copyAmpersand(i);
                    continue;
                }
                if (quote && d == quote)
                    quote = 0;
                else if (!quote && (d == L'"' || d == L'\''))
                    quote = d;
                else if (!quote && d == L'>')
                    break;
                *out += d;
            }
            if (i < n) {
                if (out->back() != L'/')
                    ++depth;
                *out += text[i++];
            }
        }
    }
    out->append(kClose);
    return true;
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

TreePtr Parse(const std::wstring& text) {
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
    const std::string bytes = "\xEF\xBB\xBF" + Utf8(text.data(), text.size());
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
        std::wstring text;
        if (!Prepare(Decode(bytes), m_allowDoctype, &text))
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
