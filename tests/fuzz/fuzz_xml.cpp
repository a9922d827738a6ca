// Configuration files and skin descriptions are outside input. The one XML document either
// refuses a file or loads it; a loaded document never carries a type declaration that
// declares entities, names an outside resource or has an internal subset, holds one root in
// strict mode, and finds by name exactly the elements that are there.
#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "fuzz_file.h"
#include "xml/xml_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    // The first byte picks the load options; the rest is the file.
    const bool strict = data[0] & 1, allowDoctype = data[0] & 2;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string& path = kov::fuzz::WriteInput("config.xml", data + 1, size - 1);

    auto doc = kov::NewXmlDocument();
    if (!doc)
        std::abort();
    doc->SetLoadOptions(strict, allowDoctype);
    if (!doc->Load(path))
        return 0;

    // The same bytes read plainly, to hold the document to what they say.
    pugi::xml_document plain;
    if (!plain.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_doctype,
                           pugi::encoding_auto))
        std::abort();  // loaded above, so they parse
    int roots = 0;
    for (pugi::xml_node n = plain.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_element)
            ++roots;
        if (n.type() != pugi::node_doctype)
            continue;
        if (!allowDoctype)
            std::abort();
        const std::string decl = n.value();
        for (const char* word : {"ENTITY", "SYSTEM", "PUBLIC", "[", "%"})
            if (decl.find(word) != std::string::npos)
                std::abort();
    }
    if (roots < 1 || (strict && roots != 1))
        std::abort();

    if (!strict)
        return 0;
    // Every element of the document, by name, in document order.
    std::map<std::string, std::size_t> elements;
    struct Counter : pugi::xml_tree_walker {
        std::map<std::string, std::size_t>* out;
        bool for_each(pugi::xml_node& n) override {
            if (n.type() == pugi::node_element)
                ++(*out)[n.name()];
            return true;
        }
    } counter;
    counter.out = &elements;
    plain.traverse(counter);
    int asked = 0;
    for (const auto& [name, expected] : elements) {
        if (++asked > 8)
            break;
        const auto found = doc->ElementsByName(name);
        if (!found || static_cast<std::size_t>(found->Length()) != expected)
            std::abort();
        for (int i = 0; i < found->Length(); ++i) {
            const auto node = found->Item(i);
            if (!node || !node->IsElement() || node->Name() != name)
                std::abort();
        }
        if (found->Item(found->Length()) || found->Item(-1))
            std::abort();
    }
    return 0;
}
