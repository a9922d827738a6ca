#include "winapi/windows_h.h"

#include <map>
#include <mutex>

#include "winapi/module.h"
#include "winapi/utf16_win.h"

namespace kov {
namespace {

// Modules by handle: on Windows the handle of a loaded module is its HMODULE, as the image
// sources "res://<module>/..." have always carried it; a file not loaded (yet) gets a number
// of its own, below any address a module is loaded at.
struct ModuleTable {
    std::mutex mutex;
    std::map<ModuleHandle, std::string> files;
    ModuleHandle next = 1;
};

ModuleTable& Table() {
    static ModuleTable table;
    return table;
}

std::string ModulePath(HMODULE module) {
    std::wstring buffer(32768, L'\0');
    const DWORD n = ::GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0 || n >= buffer.size())
        return {};
    buffer.resize(n);
    return Narrow(buffer);
}

}  // namespace

ModuleHandle ProgramModule() {
    static const ModuleHandle program = [] {
        HMODULE self = ::GetModuleHandleW(nullptr);
        const auto handle = reinterpret_cast<ModuleHandle>(self);
        ModuleTable& t = Table();
        std::lock_guard<std::mutex> lock(t.mutex);
        t.files[handle] = ModulePath(self);
        return handle;
    }();
    return program;
}

ModuleHandle RegisterModule(const std::string& filePath) {
    if (filePath.empty())
        return 0;
    ModuleTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    HMODULE loaded = nullptr;
    if (::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, Widen(filePath).c_str(),
                             &loaded) &&
        loaded) {
        const auto handle = reinterpret_cast<ModuleHandle>(loaded);
        t.files[handle] = filePath;
        return handle;
    }
    for (const auto& [handle, file] : t.files)
        if (file == filePath)
            return handle;
    const ModuleHandle handle = t.next++;
    t.files.emplace(handle, filePath);
    return handle;
}

std::string GetModuleFileName(ModuleHandle module) {
    ProgramModule();
    ModuleTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.files.find(module);
    return it == t.files.end() ? std::string() : it->second;
}

bool LoadModuleResource(ModuleHandle module, const std::string& type, int id, std::string* bytes) {
    if (module == 0 || type.empty() || id < 0 || id > 0xFFFF)
        return false;
    // Only modules that are loaded have resources; the numbers of files that are not are
    // far below any address a module is loaded at.
    HMODULE handle = nullptr;
    if (!::GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(module), &handle) ||
        reinterpret_cast<ModuleHandle>(handle) != module)
        return false;
    HRSRC info = ::FindResourceW(handle, MAKEINTRESOURCEW(id), Widen(type).c_str());
    HGLOBAL data = info ? ::LoadResource(handle, info) : nullptr;
    const void* p = data ? ::LockResource(data) : nullptr;
    if (!p)
        return false;
    bytes->assign(static_cast<const char*>(p), ::SizeofResource(handle, info));
    return true;
}

}  // namespace kov
