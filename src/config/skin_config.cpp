/*
 * Resolves the skin for the skin engine and mounts its packages. The base folder comes from the
 * module's file and a depth. The skin path comes from the settings store or a default, is checked
 * for existence and is then cached. InitSkin resolves folder and layout, mounts the listed
 * packages and one per config subfolder through the engine's package store, and only then calls
 * the engine's Initialize.
 */
#include "config/skin_config.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "config/file_system.h"
#include "config/paths.h"
#include "config/skin_services.h"
#include "config/xml_archive.h"

namespace kov {
namespace {

// Case-insensitive: "Blue.UI" matches, and so does a name that is only ".ui".
bool EndsWithUi(const std::string& name) {
    if (name.size() < 3)
        return false;
    const std::string tail = name.substr(name.size() - 3);
    return tail[0] == '.' && std::tolower(static_cast<unsigned char>(tail[1])) == 'u' &&
           std::tolower(static_cast<unsigned char>(tail[2])) == 'i';
}

// Null when no engine is registered or it has no package store.
PackageStore* Store() {
    SkinEngineServices* services = GetSkinEngineServices();
    return services ? services->GetPackageStore() : nullptr;
}

}  // namespace

SkinConfig::SkinConfig(ModuleHandle module, int depth, int registrySwitch, SettingsStore* settings)
    : m_module(module),
      m_depth(depth),
      m_registrySwitch(registrySwitch),
      m_settings(settings ? settings : &UserSettingsStore()) {
    // A depth of 0 or less leaves the library depth as it was.
    if (depth > 0)
        SetLibraryFolderDepth(depth);
}

std::string SkinConfig::GetBaseFolder() const {
    return BaseFolderOf(m_module, m_depth);
}

std::string SkinConfig::GetSkinPath(bool refresh) {
    // The cached path is reused unless refresh is asked or nothing is cached yet.
    if (!refresh && !m_skinPath.empty())
        return m_skinPath;
    std::string value;
    // The settings store is consulted only when the switch is exactly 1; otherwise the default
    // skin is used.
    const bool read =
        m_registrySwitch == 1 &&
        m_settings->ReadString(m_registryKey, m_registryValue, kSettingsValueUnits, &value);
    if (!read || value.empty())
        value = kDefaultSkinPath;
    m_skinPath = value;
    // Only one trailing separator goes: "skins/blue//" becomes "skins/blue/".
    if (!m_skinPath.empty() && (m_skinPath.back() == '\\' || m_skinPath.back() == '/'))
        m_skinPath.pop_back();
    // A skin folder that does not exist under the base folder falls back to the default, which
    // itself is not checked.
    if (!PathExists(JoinPath(GetBaseFolder(), m_skinPath)))
        m_skinPath = kDefaultSkinPath;
    return m_skinPath;
}

std::string SkinConfig::GetSkinFolder(bool refresh) {
    return GetBaseFolder() + "/" + GetSkinPath(refresh);
}

std::string SkinConfig::GetLayoutFile() {
    std::string layout = GetBaseFolder() + "/" + GetSkinPath(false) + "/" + kLayoutFile;
    return Utf16Length(layout) > kMaxLayoutUnits ? std::string() : layout;
}

int SkinConfig::InitSkin() {
    const std::string folder = GetSkinFolder(false);
    const std::string layout = GetLayoutFile();
    // The result of mounting is ignored; initialisation goes on either way.
    LoadSkinPackages();
    SkinEngineServices* services = GetSkinEngineServices();
    return services ? services->Initialize(m_module, layout, folder) : 0;
}

int SkinConfig::LoadSkinPackages() {
    PackageStore* store = Store();
    if (!store)
        return -1;
    const std::string base = GetBaseFolder();
    CXMLArchive archive(m_module, JoinPath(base, kPackageList));
    if (!archive.IsOpen())
        return -1;
    // Every Item element inside the first Skin inside the first Root.Config.
    const CXMLArchiveItemList items = archive.GetItemList("Root.Config/Skin/Item");
    if (items.GetCount() < 1)
        return -1;
    for (int i = 0; i < items.GetCount(); ++i) {
        const CXMLArchiveItem item = items.GetItem(i);
        std::string skinPath, storageFile, isDefault;
        item.GetAttribute("SkinPath", &skinPath, "");
        // Items that lack SkinPath or StorageFile are skipped without mounting.
        if (skinPath.empty())
            continue;
        item.GetAttribute("StorageFile", &storageFile, "");
        if (storageFile.empty())
            continue;
        // The package path stays relative to the base folder, the form that SetDefaultPackage
        // expects.
        const std::string packagePath = skinPath + "/" + storageFile;
        store->Mount(m_module, JoinPath(base, packagePath));
        item.GetAttribute("DefaultSkin", &isDefault, "");
        // Only the exact text "1" marks the default package.
        if (isDefault == "1")
            store->SetDefaultPackage(m_module, packagePath);
    }
    // Folder scanning happens only after a package list with at least one item.
    ScanSkinFolders();
    return 1;
}

void SkinConfig::ScanSkinFolders() {
    const std::string configFolder = JoinPath(GetBaseFolder(), "config");
    std::error_code ec;
    // Any iteration error, including a missing folder, silently ends the scan.
    for (std::filesystem::directory_iterator it(ToFsPath(configFolder), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string path = JoinPath(configFolder, FromFsPath(it->path().filename()));
        std::error_code kind;
        if (std::filesystem::is_directory(ToFsPath(path), kind))
            MountFolderPackage(path);
    }
}

int SkinConfig::MountFolderPackage(const std::string& folder) {
    PackageStore* store = Store();
    if (folder.empty() || !store)
        return 0;
    std::string package = "noui.ui";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(ToFsPath(folder), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = FromFsPath(it->path().filename());
        // The first match in directory iteration order wins, and that order is not specified.
        if (EndsWithUi(name)) {
            package = name;
            break;
        }
    }
    // Folder packages are mounted with module 0.
    return store->Mount(0, folder + "/" + package);
}

}  // namespace kov
