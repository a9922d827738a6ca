// The program's small XML reader. It opens a document from a file, or, when no file is at
// the path, from the skin packages, and answers two questions: the elements found along a
// slash-separated path, and an attribute's text. It never writes a document. Lists and
// items keep what they point at alive after the archive is gone.
#pragma once

#include <memory>
#include <string>

#include "config/skin_services.h"
#include "winapi/module.h"

namespace kov {

class CXMLArchiveItem {
public:
    CXMLArchiveItem() = default;
    CXMLArchiveItem(std::string name, std::shared_ptr<XmlNode> element)
        : m_name(std::move(name)), m_element(std::move(element)) {}

    const std::string& GetName() const { return m_name; }
    bool IsEmpty() const { return !m_element; }
    // 1 and the text when the attribute exists as text; otherwise 0 and *out = def. An
    // empty name answers 0 and leaves *out as it was.
    int GetAttribute(const std::string& name, std::string* out, const std::string& def) const;

private:
    std::string m_name;
    std::shared_ptr<XmlNode> m_element;
};

class CXMLArchiveItemList {
public:
    CXMLArchiveItemList() = default;
    explicit CXMLArchiveItemList(std::shared_ptr<XmlNodeList> list);

    int GetCount() const { return m_count; }
    // The empty item outside 0..count-1 and for a node that is not an element.
    CXMLArchiveItem GetItem(int index) const;

private:
    int m_count = 0;
    std::shared_ptr<XmlNodeList> m_list;
};

class CXMLArchive {
public:
    // Longest path GetItemList follows, in UTF-16 units.
    static constexpr std::size_t kMaxItemPathUnits = 2048;
    // Longest temporary folder the package fallback uses, in UTF-16 units.
    static constexpr std::size_t kMaxTempFolderUnits = 260;

    CXMLArchive() = default;
    // A relative path is taken from the folder of the module's file; a non-empty path is
    // opened at once.
    CXMLArchive(ModuleHandle module, const std::string& path);

    // Replaces the document, which the skin engine makes and parses. A file at the path is
    // loaded; otherwise the file is fetched from the skin packages through a private
    // temporary copy. False (and no document) on any failure, and always without an engine.
    bool Open(const std::string& path);
    bool IsOpen() const { return m_doc != nullptr; }
    const std::string& GetPath() const { return m_path; }

    // "Root.Config/Skin/Item": every Item inside the first Skin inside the first
    // Root.Config. "/" and "\" both separate; an empty segment after the first ends the walk.
    CXMLArchiveItemList GetItemList(const std::string& path) const;

    // The number the next temporary copy will be named after (10000 at start).
    static unsigned NextTempNumber();
    // The name the platform's temporary-name rule gives: prefix, hex number, ".TMP".
    static std::string TempFileName(const std::string& prefix, unsigned number);

private:
    bool LoadFromPackage(SkinEngineServices* services, const std::string& path);

    std::shared_ptr<XmlDocument> m_doc;
    std::string m_path;
};

}  // namespace kov
