// Which skin the skin engine draws with, and the skin packages it gets. The user's choice
// is the settings value "DefaultSkin" (a folder relative to the base folder); without it
// the skin is "config/defaultskin". The package list is "config/config.xml"; every
// subfolder of "config" adds one package more. Everything is read, nothing written.
#pragma once

#include <string>

#include "winapi/module.h"
#include "winapi/settings_store.h"

namespace kov {

class SkinConfig {
public:
    static constexpr const char* kDefaultSkinPath = "config/defaultskin";
    static constexpr const char* kPackageList = "config/config.xml";
    static constexpr const char* kLayoutFile = "vantle.xml";
    // The settings value is read into 260 bytes: at most 129 UTF-16 units and a zero.
    static constexpr std::size_t kSettingsValueUnits = 130;
    // Longest layout-file path handed to the engine, in UTF-16 units.
    static constexpr std::size_t kMaxLayoutUnits = 1023;

    // depth > 0 also becomes the depth with which the skin engine library is looked up.
    SkinConfig(ModuleHandle module, int depth, int registrySwitch,
               SettingsStore* settings = nullptr);

    // The skin folder relative to the base folder, resolved on first use or on refresh.
    std::string GetSkinPath(bool refresh);
    // Base folder, "/", skin path.
    std::string GetSkinFolder(bool refresh);
    // Start-up: resolves the skin, mounts the packages and initialises the engine. Answers
    // the engine's Initialize result, or 0 without an engine.
    int InitSkin();
    // Mounts the packages of the package list, then one per subfolder of "config". 1, or
    // -1 when there is no engine, no package store, no list or no item in it.
    int LoadSkinPackages();
    void ScanSkinFolders();
    // Mounts the first "*.ui" entry of the folder, or "noui.ui" when there is none.
    int MountFolderPackage(const std::string& folder);

    std::string GetBaseFolder() const;
    // The layout file for the current skin path; empty when it would exceed
    // kMaxLayoutUnits (a truncated path could name another file).
    std::string GetLayoutFile();

private:
    std::string m_skinPath;
    ModuleHandle m_module;
    int m_depth;
    int m_registrySwitch;
    std::string m_registryRoot = "HKEY_CURRENT_USER";
    std::string m_registryKey = "Software\\Brenmoor";
    std::string m_registryValue = "DefaultSkin";
    SettingsStore* m_settings;
};

}  // namespace kov
