// What start-up, the configuration and the XML archive need of the skin engine: its
// initialisation and shutdown, the registration of the main window class, the package
// store that holds skin packages, and XML documents. The skin engine library implements
// this and announces itself with SetSkinEngineServices when it is loaded; without it every
// engine step is skipped and the program runs with plain windows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "winapi/module.h"
#include "xml/xml_document.h"

namespace kov {

// Skin packages: archives whose files are looked up by their full path as if unpacked.
class PackageStore {
public:
    virtual ~PackageStore() = default;
    // module may be 0. The result is the store's; callers ignore it.
    virtual int Mount(ModuleHandle module, const std::string& packageFile) = 0;
    // Size of a packed file, below 1 when no package holds it.
    virtual std::int64_t GetPackedSize(ModuleHandle module, const std::string& fullPath) = 0;
    virtual bool ReadPacked(ModuleHandle module, const std::string& fullPath, void* buffer,
                            std::size_t size) = 0;
    // packagePath is relative to the base folder.
    virtual void SetDefaultPackage(ModuleHandle module, const std::string& packagePath) = 0;
};

class SkinEngineServices {
public:
    virtual ~SkinEngineServices() = default;
    virtual int Initialize(ModuleHandle module, const std::string& layoutFile,
                           const std::string& skinFolder) = 0;
    virtual void Shutdown() = 0;
    virtual void RegisterSkinnedClass(const std::string& baseClass,
                                      const std::string& className) = 0;
    // Null when the engine has none.
    virtual PackageStore* GetPackageStore() = 0;
    // Null when the engine cannot make one.
    virtual std::shared_ptr<XmlDocument> CreateXmlDocument() = 0;
};

// The loaded engine, or null. Set by the engine's loader; the caller keeps ownership.
void SetSkinEngineServices(SkinEngineServices* services);
SkinEngineServices* GetSkinEngineServices();

}  // namespace kov
