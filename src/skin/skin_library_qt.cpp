// The engine's library opened with QLibrary.
#include <QLibrary>

#include "skin/skin_library.h"
#include "skin/skin_loader.h"

namespace kov {
namespace {

// Holds a loaded QLibrary. Resolve answers null when the library exports no symbol of that name.
class QtSkinLibrary final : public SkinLibrary {
public:
    explicit QtSkinLibrary(std::unique_ptr<QLibrary> library) : m_library(std::move(library)) {}
    LibraryFunction Resolve(const char* name) override { return m_library->resolve(name); }

private:
    // Deleting a QLibrary leaves its file loaded.
    std::unique_ptr<QLibrary> m_library;
};

}  // namespace

// Joined to the base folder by the loader to form the full path.
const char* const kSkinEngineFileName = "libvantle.so";

std::unique_ptr<SkinLibrary> OpenSkinLibrary(const std::string& file) {
    auto library = std::make_unique<QLibrary>(QString::fromStdString(file));
    // Binds every symbol at load, so a library with an unresolved symbol fails load() instead of
    // failing later at a call.
    library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library->load())
        return nullptr;
    return std::make_unique<QtSkinLibrary>(std::move(library));
}

}  // namespace kov
