/*
 * Loads the skin engine library from a base folder and keeps every loaded file in a process-wide
 * map keyed by its full path, with g_current pointing at the entry now in use. LoadSkinEngine
 * opens the file, resolves its entry points, binds the program's host, records the result and
 * makes it current through UseSkinEngine, which also hands the engine's services on. The accessors
 * only read g_current and answer null while none is current. ShowSkinMessageBox falls back to the
 * plain message box without one. LoadProgramSkinEngine makes its attempt once per process and
 * keeps the answer, null included.
 */
#include "skin/skin_loader.h"

#include <map>
#include <memory>

#include "config/paths.h"
#include "config/skin_services.h"
#include "skin/markup.h"
#include "skin/skin_host.h"
#include "skin/skin_library.h"
#include "winapi/message_box.h"

namespace kov {
namespace {

using GetEngineFn = SkinEngine* (*)();
using GetRichTextFn = RichTextFactory* (*)();
using GetMessageBoxesFn = SkinMessageBoxes* (*)();

struct Loaded {
    // Kept next to the api so that the library object lives as long as its map entry.
    std::unique_ptr<SkinLibrary> library;
    SkinEngineLibrary api;
};

// Libraries stay loaded until the process ends; their objects live in the windows.
std::map<std::string, Loaded>& LoadedLibraries() {
    static std::map<std::string, Loaded> loaded;
    return loaded;
}

// The current entry, pointing into LoadedLibraries(); null means plain windows.
const SkinEngineLibrary* g_current = nullptr;

}  // namespace

const SkinEngineLibrary* LoadSkinEngine(const std::string& baseFolder) {
    if (baseFolder.empty())
        return nullptr;
    const std::string file = JoinPath(baseFolder, kSkinEngineFileName);
    auto& loaded = LoadedLibraries();
    // A file already loaded is made current again without being reopened or rebound.
    if (auto it = loaded.find(file); it != loaded.end()) {
        UseSkinEngine(&it->second.api);
        return &it->second.api;
    }
    // Only the file of the base folder, never one found along the library search path.
    if (!PathExists(file))
        return nullptr;
    std::unique_ptr<SkinLibrary> library = OpenSkinLibrary(file);
    if (!library)
        return nullptr;
    const auto getEngine = reinterpret_cast<GetEngineFn>(library->Resolve("GetVantle"));
    SkinEngine* engine = getEngine ? getEngine() : nullptr;
    // GetVantle is the only required entry point; without it or its engine, nothing is recorded.
    if (!engine)
        return nullptr;  // kept loaded: unloading code that may have run is not worth it
    const auto getRichText = reinterpret_cast<GetRichTextFn>(library->Resolve("GetVantle2"));
    const auto getBoxes = reinterpret_cast<GetMessageBoxesFn>(library->Resolve("GetVantle3"));
    // Bound before recording, so every map entry holds an engine that already knows the host.
    engine->BindHost(ProgramSkinHost());
    Loaded entry;
    entry.api.file = file;
    entry.api.engine = engine;
    entry.api.richText = getRichText ? getRichText() : nullptr;
    entry.api.messageBoxes = getBoxes ? getBoxes() : nullptr;
    entry.library = std::move(library);
    // The insert always succeeds because find missed above. std::map nodes do not move, so the
    // returned pointer stays valid while other files are added.
    auto [it, inserted] = loaded.emplace(file, std::move(entry));
    UseSkinEngine(&it->second.api);
    return &it->second.api;
}

const SkinEngineLibrary* LoadProgramSkinEngine() {
    // Set before the load so that a failed attempt is not retried.
    static bool tried = false;
    static const SkinEngineLibrary* program = nullptr;
    if (!tried) {
        tried = true;
        // A depth of 0 or below falls back to 1.
        const int depth = GetLibraryFolderDepth() > 0 ? GetLibraryFolderDepth() : 1;
        program = LoadSkinEngine(BaseFolderOf(ProgramModule(), depth));
    }
    return program;
}

void UseSkinEngine(const SkinEngineLibrary* library) {
    g_current = library;
    // Every map entry's engine is non-null, since entries without one are never stored.
    SetSkinEngineServices(library ? library->engine->Services() : nullptr);
}

const SkinEngineLibrary* CurrentSkinEngineLibrary() {
    return g_current;
}

SkinEngine* GetSkinEngine() {
    return g_current ? g_current->engine : nullptr;
}

RichTextFactory* GetRichTextFactory() {
    return g_current ? g_current->richText : nullptr;
}

int ShowSkinMessageBox(WindowHandle owner, const std::string& text, const std::string& caption,
                       UINT flags) {
    if (g_current && g_current->messageBoxes)
        return g_current->messageBoxes->ShowSkinMessageBox(owner, text, caption, flags);
    // The plain box shows its text as is, so the markup is removed first.
    return MessageBox(owner, StripMarkup(text), caption, flags);
}

}  // namespace kov
