// On Windows a document's text is made ready for XmlLite (xml_text.h) so that it reads as
// pugixml reads the same bytes on Linux. Here pugixml reads both: whenever the Linux document
// loads a file, the text made ready from it must not be refused, must parse as one element of
// our own, and must hold the same elements, in the same order, with the same attributes and
// values; whenever the Linux document refuses it by its rules, so must the preparation.
#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_file.h"
#include "xml/xml_document.h"
#include "xml/xml_rules.h"
#include "xml/xml_text.h"

namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;
using Elements = std::vector<std::pair<std::string, Attributes>>;

// Every element below node, in document order, with its attributes as they stand.
Elements Flatten(const pugi::xml_node& node) {
    struct Walker : pugi::xml_tree_walker {
        Elements out;
        bool for_each(pugi::xml_node& n) override {
            if (n.type() != pugi::node_element)
                return true;
            Attributes attributes;
            for (const pugi::xml_attribute& a : n.attributes())
                attributes.emplace_back(a.name(), a.value());
            out.emplace_back(n.name(), std::move(attributes));
            return true;
        }
    } walker;
    const_cast<pugi::xml_node&>(node).traverse(walker);
    return walker.out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const bool strict = data[0] & 1, allowDoctype = data[0] & 2;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    std::string text;
    const bool prepared = kov::PrepareXmlText(kov::XmlBytesAsUtf8(bytes), allowDoctype, &text);
    const std::string open = std::string("<") + kov::kXmlWrapperName + ">";
    const std::string close = std::string("</") + kov::kXmlWrapperName + ">";
    if (prepared && (text.compare(0, open.size(), open) != 0 || text.size() < close.size() ||
                     text.compare(text.size() - close.size(), close.size(), close) != 0))
        std::abort();

    // The bytes as pugixml reads them, and what the Linux document makes of them.
    pugi::xml_document plain;
    if (!plain.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_doctype,
                           pugi::encoding_auto))
        return 0;
    const std::string& path = kov::fuzz::WriteInput("config.xml", data + 1, size - 1);
    auto doc = kov::NewXmlDocument();
    doc->SetLoadOptions(strict, allowDoctype);
    const bool loads = doc->Load(path);

    int roots = 0;
    bool doctypeRefused = false;
    for (pugi::xml_node n = plain.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_element)
            ++roots;
        if (n.type() == pugi::node_doctype && !kov::XmlDoctypeAllowed(n.value(), allowDoctype))
            doctypeRefused = true;
    }
    if (doctypeRefused && prepared)
        std::abort();  // a type declaration the rules refuse got through
    if (!loads)
        return 0;
    if (!prepared)
        std::abort();  // refused what Linux reads

    pugi::xml_document ready;
    if (!ready.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8))
        std::abort();  // not even pugixml reads the text made ready
    const pugi::xml_node wrapper = ready.document_element();
    int readyTop = 0;
    for (pugi::xml_node n = ready.first_child(); n; n = n.next_sibling())
        readyTop += n.type() == pugi::node_element ? 1 : 0;
    if (std::string(wrapper.name()) != kov::kXmlWrapperName || readyTop != 1)
        std::abort();
    int readyRoots = 0;
    for (pugi::xml_node n = wrapper.first_child(); n; n = n.next_sibling())
        readyRoots += n.type() == pugi::node_element ? 1 : 0;
    if (readyRoots != roots || !kov::XmlRootsAllowed(readyRoots, strict))
        std::abort();
    if (Flatten(wrapper) != Flatten(plain))
        std::abort();  // an element, an attribute or a value reads otherwise
    return 0;
}
