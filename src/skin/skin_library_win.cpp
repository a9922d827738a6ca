#include "winapi/windows_h.h"

#include "skin/skin_library.h"
#include "skin/skin_loader.h"
#include "winapi/utf16_win.h"

namespace kov {
namespace {

class Win32Library final : public SkinLibrary {
public:
    explicit Win32Library(HMODULE module) : m_module(module) {}
    LibraryFunction Resolve(const char* name) override {
        return reinterpret_cast<LibraryFunction>(::GetProcAddress(m_module, name));
    }

private:
    HMODULE m_module;
};

}  // namespace

const char* const kSkinEngineFileName = "vantle.dll";

std::unique_ptr<SkinLibrary> OpenSkinLibrary(const std::string& file) {
    // That file only: its own folder first for what it needs, never the search path for it.
    HMODULE module = ::LoadLibraryExW(Widen(file).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        return nullptr;
    return std::make_unique<Win32Library>(module);
}

}  // namespace kov
