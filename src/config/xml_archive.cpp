#include "config/xml_archive.h"

#include <cstdio>
#include <filesystem>
#include <new>
#include <system_error>
#include <vector>

#include "config/file_system.h"
#include "config/paths.h"
#include "engine/platform_file.h"

namespace kov {
namespace {

// Names the temporary copies; main thread only, like the archive itself.
unsigned g_tempCounter = 10000;

// A planted file or symlink at the next name is skipped rather than opened; this many
// names are tried before the open fails.
constexpr int kTempNameAttempts = 64;

std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> segments(1);
    for (char c : path) {
        if (c == '/' || c == '\\')
            segments.emplace_back();
        else
            segments.back() += c;
    }
    return segments;
}

}  // namespace

// ---- item ----

int CXMLArchiveItem::GetAttribute(const std::string& name, std::string* out,
                                  const std::string& def) const {
    if (name.empty())
        return 0;
    if (!m_element || m_name.empty()) {
        *out = def;
        return 0;
    }
    XmlValue value;
    if (!m_element->GetAttribute(name, &value) || !value.isText) {
        *out = def;
        return 0;
    }
    *out = value.text;
    return 1;
}

// ---- list ----

CXMLArchiveItemList::CXMLArchiveItemList(std::shared_ptr<XmlNodeList> list)
    : m_count(list ? list->Length() : 0), m_list(std::move(list)) {}

CXMLArchiveItem CXMLArchiveItemList::GetItem(int index) const {
    if (!m_list || index < 0 || index >= m_count)
        return {};
    std::shared_ptr<XmlNode> node = m_list->Item(index);
    if (!node || !node->IsElement())
        return {};
    return CXMLArchiveItem(node->Name(), node);
}

// ---- archive ----

CXMLArchive::CXMLArchive(ModuleHandle module, const std::string& path) {
    if (path.empty())
        return;
    std::string full = path;
    if (!IsAbsolutePath(path))
        full = JoinPath(FolderOfFile(GetModuleFileName(module)), path);
    Open(full);
}

unsigned CXMLArchive::NextTempNumber() {
    return g_tempCounter;
}

std::string CXMLArchive::TempFileName(const std::string& prefix, unsigned number) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", number & 0xFFFFu);
    return prefix.substr(0, 3) + hex + ".TMP";
}

bool CXMLArchive::Open(const std::string& path) {
    m_doc.reset();
    m_path = path;
    // The skin engine parses; without it there is nothing to read with, and nothing would
    // use what was read: the package list matters only to the engine's package store.
    SkinEngineServices* services = GetSkinEngineServices();
    if (!services)
        return false;
    std::shared_ptr<XmlDocument> doc = services->CreateXmlDocument();
    if (!doc)
        return false;
    doc->SetLoadOptions(true, false);
    m_doc = doc;

    bool loaded = false;
    if (PathExists(path))
        loaded = doc->Load(path);
    else
        loaded = LoadFromPackage(services, path);
    if (!loaded)
        m_doc.reset();
    return loaded;
}

bool CXMLArchive::LoadFromPackage(SkinEngineServices* services, const std::string& path) {
    PackageStore* store = services ? services->GetPackageStore() : nullptr;
    if (!store)
        return false;
    const std::int64_t size = store->GetPackedSize(0, path);
    if (size < 1)
        return false;

    std::vector<unsigned char> bytes;
    try {
        bytes.assign(static_cast<std::size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The read's own answer is not consulted: what it left in the zeroed buffer is parsed.
    store->ReadPacked(0, path, bytes.data(), bytes.size());

    std::error_code ec;
    const std::string folder = FromFsPath(std::filesystem::temp_directory_path(ec));
    if (ec || folder.empty() || Utf16Length(folder) + 1 >= kMaxTempFolderUnits ||
        !OthersCannotReplaceNamesIn(folder))
        return false;

    // Made afresh and only by us (never through a link, never one that is there), readable
    // by us alone: the temporary folder may be shared with other users.
    std::string tempPath;
    TempFileResult made = TempFileResult::NameTaken;
    for (int attempt = 0; attempt < kTempNameAttempts && made == TempFileResult::NameTaken;
         ++attempt) {
        tempPath = JoinPath(folder, TempFileName("~xm", g_tempCounter++));
        made = WriteNewPrivateFile(tempPath, bytes);
    }
    if (made != TempFileResult::Written)
        return false;
    const bool loaded = m_doc->Load(tempPath);
    RemoveTempFile(tempPath);
    return loaded;
}

CXMLArchiveItemList CXMLArchive::GetItemList(const std::string& path) const {
    if (!m_doc || path.empty() || Utf16Length(path) > kMaxItemPathUnits)
        return {};
    const std::vector<std::string> segments = SplitPath(path);
    std::shared_ptr<XmlNodeList> list = m_doc->ElementsByName(segments[0]);
    for (std::size_t i = 1; i < segments.size(); ++i) {
        if (segments[i].empty())
            break;
        if (!list || list->Length() < 1)
            break;
        std::shared_ptr<XmlNode> first = list->Item(0);
        if (!first || !first->IsElement())
            return {};
        list = first->ElementsByName(segments[i]);
    }
    return CXMLArchiveItemList(list);
}

}  // namespace kov
